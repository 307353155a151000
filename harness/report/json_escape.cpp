#include "harness/report/json_escape.hpp"

#include <array>
#include <charconv>

#include "harness/core/json_writer.hpp"

namespace harness::report {

void append_json_escaped(std::string& out, std::string_view text) {
    // The event lines escape DEL as well, and leave ill-formed UTF-8 as it is.
    append_json_escaped_bytes(out, text, true);
}

std::string json_escaped(std::string_view text) {
    std::string out;
    append_json_escaped(out, text);
    return out;
}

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
