#include "harness/report/decimal.hpp"

#include <array>
#include <charconv>

namespace harness::report {

std::string shortest_decimal(double value) {
    // Fixed notation without a precision is the shortest round-trip digits
    // laid out without an exponent; integral values come out without ".0".
    // The longest such text (the smallest subnormal) has 327 characters, so
    // the buffer always suffices and to_chars cannot report an error here.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

std::string seconds_decimal(Duration duration) {
    return shortest_decimal(static_cast<double>(duration.count()) / 1e9);
}

}  // namespace harness::report
