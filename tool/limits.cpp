#include "tool/limits.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vesk {

std::size_t body_limit() {
    const char* setting = std::getenv("VESK_TEST_MAX_BODY_BYTES");
    if (setting == nullptr) return max_body_bytes;
    const std::string_view text = setting;
    std::size_t lowered = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), lowered);
    if (ec != std::errc{} || end != text.data() + text.size() || lowered > max_body_bytes) return max_body_bytes;
    return lowered;
}

}  // namespace vesk
