#include "harness/core/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace harness {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// What a lead byte promises: how many continuation bytes follow and the range
// the first of them must fall in. The narrowed first ranges are what rule out
// overlong forms (E0, F0), surrogates (ED) and code points past U+10FFFF (F4).
struct Lead {
    int continuations;  // -1: the byte can never start a sequence
    std::uint8_t first_low;
    std::uint8_t first_high;
};

constexpr Lead classify(std::uint8_t byte) {
    if (byte < 0x80) return {0, 0, 0};
    if (byte < 0xC2) return {-1, 0, 0};  // stray continuation, or C0/C1 (always overlong)
    if (byte < 0xE0) return {1, 0x80, 0xBF};
    if (byte == 0xE0) return {2, 0xA0, 0xBF};
    if (byte == 0xED) return {2, 0x80, 0x9F};
    if (byte < 0xF0) return {2, 0x80, 0xBF};
    if (byte == 0xF0) return {3, 0x90, 0xBF};
    if (byte < 0xF4) return {3, 0x80, 0xBF};
    if (byte == 0xF4) return {3, 0x80, 0x8F};
    return {-1, 0, 0};  // F5..FF
}

// Length of the sequence starting at `pos` when it is well-formed (positive),
// or of its maximal ill-formed subpart negated (at least one byte).
std::ptrdiff_t scan(std::string_view bytes, std::size_t pos) {
    const Lead lead = classify(static_cast<std::uint8_t>(bytes[pos]));
    if (lead.continuations < 0) return -1;
    for (int i = 1; i <= lead.continuations; ++i) {
        const std::size_t at = pos + static_cast<std::size_t>(i);
        if (at >= bytes.size()) return -i;
        const auto byte = static_cast<std::uint8_t>(bytes[at]);
        const std::uint8_t low = i == 1 ? lead.first_low : 0x80;
        const std::uint8_t high = i == 1 ? lead.first_high : 0xBF;
        if (byte < low || byte > high) return -i;
    }
    return lead.continuations + 1;
}

// Where the well-formed run starting at `pos` ends: the position of the first
// ill-formed subsequence, or the end. Plain ASCII, the bulk of most tool
// output, is skipped without decoding.
std::size_t valid_run_end(std::string_view bytes, std::size_t pos) {
    while (pos < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::ptrdiff_t length = scan(bytes, pos);
        if (length < 0) return pos;
        pos += static_cast<std::size_t>(length);
    }
    return pos;
}

// Appends the decoding of bytes[pos..] to `text`, which already holds the
// text of everything before `pos`.
void decode_from(std::string_view bytes, std::size_t pos, std::string& text) {
    while (pos < bytes.size()) {
        const std::size_t end = valid_run_end(bytes, pos);
        text.append(bytes.substr(pos, end - pos));
        pos = end;
        if (pos < bytes.size()) {
            text.append(replacement);
            pos += static_cast<std::size_t>(-scan(bytes, pos));
        }
    }
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    decode_from(bytes, 0, text);
    return text;
}

std::string decode_utf8_lossy(std::string&& bytes) {
    const std::size_t first_bad = valid_run_end(bytes, 0);
    if (first_bad == bytes.size()) return std::move(bytes);
    std::string text;
    text.reserve(bytes.size() + 16);
    text.append(bytes, 0, first_bad);
    decode_from(bytes, first_bad, text);
    return text;
}

bool is_valid_utf8(std::string_view bytes) { return valid_run_end(bytes, 0) == bytes.size(); }

}  // namespace harness
