#pragma once
// UTF-8 <-> UTF-16 at the Windows API boundary. Every text inside the
// harness is UTF-8; the wide forms exist only for the duration of a call.

#include <string>
#include <string_view>

namespace harness {

// Ill-formed UTF-8 becomes U+FFFD; nothing is dropped silently.
std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace harness
