#include "harness/report/json_escape.hpp"

#include <array>
#include <charconv>

namespace harness::report {

void append_json_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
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
