/*
 * Encodes UTF-32 text as UTF-8 in one pass, choosing one to four bytes by the size of each code
 * point.
 */
#include "harness/core/wide.hpp"

namespace harness {

// Here wchar_t holds UTF-32: each unit is one code point.
std::string narrow(std::wstring_view utf32) {
    std::string out;
    out.reserve(utf32.size());
    for (const wchar_t unit : utf32) {
        char32_t c = static_cast<char32_t>(unit);
        // Checked before the length is chosen, so a replaced unit takes the three-byte branch; a
        // negative wchar_t becomes a huge char32_t and is caught here too.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // For example U+20AC gives E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace harness
