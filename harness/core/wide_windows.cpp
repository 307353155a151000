/*
 * Converts between UTF-8 and UTF-16 by calling the Windows API twice, first without a buffer to
 * learn the size, then to fill a string of that size. The length is passed explicitly, so no
 * terminator is needed or counted.
 */
#include "harness/core/wide.hpp"

#include <windows.h>

#include <limits>

namespace harness {

std::wstring widen(std::string_view utf8) {
    // The API reports a zero length as an error.
    if (utf8.empty()) return {};
    // No MB_ERR_INVALID_CHARS: invalid bytes are replaced instead of failing
    // the whole conversion.
    const int length = static_cast<int>(std::min<std::size_t>(utf8.size(), std::numeric_limits<int>::max()));
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int length = static_cast<int>(std::min<std::size_t>(utf16.size(), std::numeric_limits<int>::max()));
    // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD.
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, text.data(), needed, nullptr, nullptr);
    return text;
}

}  // namespace harness
