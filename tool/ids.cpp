/*
 * Decides whether an id is acceptable as a plain name, and renders any id as printable text. Both
 * walks advance by utf8_sequence_length, where zero means malformed, and both ask is_control_at
 * about the same position. An id that is_plain_id accepts therefore comes out of printable_id
 * unchanged.
 */
#include "tool/ids.hpp"

namespace vesk {

namespace {

// C0 controls and DEL are single bytes; the C1 controls U+0080 to U+009F are encoded as
// 0xC2 0x80 to 0xC2 0x9F.
bool is_control_at(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) return true;
    return byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80;
}

}  // namespace

// The caller must pass `at` inside the text, since the lead byte is read unchecked. The lead fixes
// the length and the second byte's range: E2 82 AC gives 3, while ED A0 80 gives 0 because A0 is
// above the 9F allowed after ED.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;        // no overlong forms
        if (lead == 0xED) high = 0x9F;       // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;       // nothing beyond U+10FFFF
    } else {
        // Stray continuation bytes, the overlong leads C0 and C1, and F5 and above end here.
        return 0;
    }
    // Must precede the reads below, which would otherwise run past the end on a truncated
    // sequence.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

bool is_plain_id(std::string_view id) {
    // The limit counts bytes, not characters.
    if (id.empty() || id.size() > max_id_bytes || id == "." || id == "..") return false;
    for (std::size_t at = 0; at < id.size();) {
        const auto byte = static_cast<unsigned char>(id[at]);
        if (byte == '/' || byte == '\\' || is_control_at(id, at)) return false;
        const std::size_t length = utf8_sequence_length(id, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string printable_id(std::string_view id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t at = 0; at < id.size();) {
        const auto byte = static_cast<unsigned char>(id[at]);
        const std::size_t length = utf8_sequence_length(id, at);
        // Only one byte is escaped per turn. For the control C2 85, C2 is written as \xC2; 85 is
        // then a stray continuation byte and becomes \x85.
        if (length == 0 || is_control_at(id, at)) {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
            ++at;
        } else {
            text.append(id.substr(at, length));
            at += length;
        }
    }
    return text;
}

}  // namespace vesk
