#pragma once
// Reading the runner's environment settings through an injected lookup.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "harness/options/options.hpp"

namespace harness::options {

// True when `name` is present, valid text and not exactly "0".
bool setting_switched_on(const EnvLookup& env, std::string_view name);

// True when `name` is present with valid text, whatever the text is.
bool setting_present(const EnvLookup& env, std::string_view name);

// A threshold setting "WARN,CRITICAL" in milliseconds; nullopt when absent
// or not valid text. The error is the message of the setting failure.
std::expected<std::optional<TimeThreshold>, std::string> read_threshold_setting(
    const EnvLookup& env, std::string_view name);

// The shuffle seed setting; nullopt when absent or not valid text.
std::expected<std::optional<std::uint64_t>, std::string> read_seed_setting(const EnvLookup& env,
                                                                           std::string_view name);

}  // namespace harness::options
