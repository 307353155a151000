/*
 * Turns environment variables into typed settings. process_env supplies a lookup over the real
 * environment that marks whether each value is valid UTF-8; the readers accept any such lookup and
 * go through text_setting, which folds absent and invalid values into one nullopt. The two switch
 * tests reduce that to a bool, while the threshold and seed readers tell apart nothing set, a
 * parsed value and an error message.
 */
#include "harness/options/env_settings.hpp"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

#include "harness/core/utf8.hpp"

namespace harness::options {

EnvLookup process_env() {
    return [](std::string_view name) -> std::optional<EnvValue> {
        // Called on the main thread only, before any worker exists.
        const char* raw = std::getenv(std::string(name).c_str());
        if (raw == nullptr) return std::nullopt;
        EnvValue value{raw, true};
        value.valid = is_valid_utf8(value.value);
        return value;
    };
}

}  // namespace harness::options

namespace harness::options {

namespace {

std::optional<std::string> text_setting(const EnvLookup& env, std::string_view name) {
    std::optional<EnvValue> found = env(name);
    if (!found || !found->valid) return std::nullopt;
    return std::move(found->value);
}

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

}  // namespace

bool setting_switched_on(const EnvLookup& env, std::string_view name) {
    const std::optional<std::string> text = text_setting(env, name);
    // Only the exact text "0" switches off: an empty text, "00" and "false" all count as on.
    return text && *text != "0";
}

bool setting_present(const EnvLookup& env, std::string_view name) {
    return text_setting(env, name).has_value();
}

std::expected<std::optional<TimeThreshold>, std::string> read_threshold_setting(
    const EnvLookup& env, std::string_view name) {
    const std::optional<std::string> text = text_setting(env, name);
    if (!text) return std::nullopt;

    // Splits at the first comma, so "1,2,3" becomes "1" and "2,3", and the second part then fails
    // as a number.
    const std::size_t comma = text->find(',');
    if (comma == std::string::npos) {
        return std::unexpected("Duration variable " + std::string(name) +
                               " expected to have 2 numbers separated by comma, but got " + *text);
    }
    const std::string_view parts[2] = {std::string_view(*text).substr(0, comma),
                                       std::string_view(*text).substr(comma + 1)};
    std::uint64_t millis[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        // The parts are not trimmed: "500, 2000" is refused because of the space, and "500,"
        // because of its empty second part.
        const auto parsed = parse_unsigned(parts[k], u64_max);
        if (!parsed) {
            return std::unexpected("Duration value in variable " + std::string(name) +
                                   " is expected to be a number, but got " + std::string(parts[k]));
        }
        millis[k] = *parsed;
    }
    // Compared before clamping, so two values too large for a duration are still checked in their
    // true order. Equal times are allowed.
    if (millis[0] > millis[1]) {
        return std::unexpected(
            std::string("Test execution warn time should be less or equal to the critical time"));
    }
    // milliseconds holds a signed 64-bit count; clamp the few values that
    // would not fit rather than wrap them into negative durations.
    const auto to_duration = [](std::uint64_t ms) {
        using Rep = std::chrono::milliseconds::rep;
        const auto top = static_cast<std::uint64_t>(std::numeric_limits<Rep>::max());
        return std::chrono::milliseconds(static_cast<Rep>(ms > top ? top : ms));
    };
    return TimeThreshold{to_duration(millis[0]), to_duration(millis[1])};
}

std::expected<std::optional<std::uint64_t>, std::string> read_seed_setting(const EnvLookup& env,
                                                                           std::string_view name) {
    const std::optional<std::string> text = text_setting(env, name);
    if (!text) return std::nullopt;
    // The full unsigned 64-bit range is accepted, 0 included. The parser's own message is dropped,
    // so a malformed text and one that is too large are reported alike.
    const auto parsed = parse_unsigned(*text, u64_max);
    if (!parsed) return std::unexpected(std::string(name) + " is `" + *text + "`, should be a number.");
    return *parsed;
}

}  // namespace harness::options
