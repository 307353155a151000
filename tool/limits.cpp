/*
 * Gives the body and payload limits in force, letting an environment variable lower each one but
 * not raise it.
 */
#include "tool/limits.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vesk {

namespace {

// `cap`, or the smaller number the environment variable `name` holds.
std::size_t lowered_for_test(const char* name, std::size_t cap) {
    const char* setting = std::getenv(name);
    if (setting == nullptr) return cap;
    const std::string_view text = setting;
    std::size_t lowered = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), lowered);
    // The whole value must be a decimal number no larger than `cap`: 100 or 0 is taken, while
    // 100x, -1, an empty value or an overflow leaves `cap` in force.
    if (ec != std::errc{} || end != text.data() + text.size() || lowered > cap) return cap;
    return lowered;
}

}  // namespace

std::size_t body_limit() { return lowered_for_test("VESK_TEST_MAX_BODY_BYTES", max_body_bytes); }

std::size_t payload_limit() { return lowered_for_test("VESK_TEST_MAX_PAYLOAD_BYTES", max_payload_bytes); }

}  // namespace vesk
