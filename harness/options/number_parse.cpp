#include <cstdint>
#include <string>
#include <string_view>
#include <expected>

#include "harness/options/options.hpp"

namespace harness::options {

// Digits are read left to right and the first problem met is the one
// reported, so "99999999999999999999x" is too large rather than malformed.
std::expected<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::unexpected(std::string("invalid digit found in string"));

    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::unexpected(std::string("invalid digit found in string"));
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (digit > max || value > (max - digit) / 10) {
            return std::unexpected(std::string("number too large to fit in target type"));
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace harness::options
