/*
 * Writes JSON text directly into a growing string. A JsonObject keeps its body without the closing
 * brace, so members can be added at any time; text() and the nesting add() supply the brace on
 * their own output.
 */
#include "harness/core/json_writer.hpp"

#include <charconv>

#include "harness/core/utf8.hpp"

namespace harness {

void append_json_escaped_bytes(std::string& out, std::string_view text, bool escape_delete) {
    static constexpr char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the "< 0x20" test and
        // index hex out of range.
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
            if (byte < 0x20 || (escape_delete && byte == 0x7F)) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
}

namespace {

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    if (is_valid_utf8(text)) {
        append_json_escaped_bytes(out, text, false);
    } else {
        append_json_escaped_bytes(out, decode_utf8_lossy(text), false);
    }
    out += '"';
}

}  // namespace

void JsonObject::add_key(std::string_view key) {
    // A size of 1 means only the opening brace is present, so the first member gets no comma.
    // Repeated keys are not detected and are written again.
    if (body_.size() > 1) body_ += ',';
    append_json_string(body_, key);
    body_ += ':';
}

JsonObject& JsonObject::add(std::string_view key, std::string_view text) {
    add_key(key);
    append_json_string(body_, text);
    return *this;
}

JsonObject& JsonObject::add(std::string_view key, std::uint64_t number) {
    add_key(key);
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so to_chars cannot
    // run out of room.
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    body_.append(digits, end);
    return *this;
}

JsonObject& JsonObject::add(std::string_view key, const JsonObject& object) {
    add_key(key);
    // The nested text is copied, so later additions to `object` do not show here.
    body_ += object.body_;
    body_ += '}';
    return *this;
}

}  // namespace harness
