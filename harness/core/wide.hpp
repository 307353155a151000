#pragma once
// Wide text <-> UTF-8. Every text inside the harness is UTF-8; the wide forms
// exist only for the duration of a call (the Windows API, the wide streams).

#include <string>
#include <string_view>

namespace harness {

// Windows only (UTF-16). Ill-formed UTF-8 becomes U+FFFD; nothing is
// dropped silently.
std::wstring widen(std::string_view utf8);
// Every platform: wide text is UTF-16 on Windows (a surrogate pair is one
// character) and UTF-32 elsewhere. Unpaired surrogates and values beyond
// U+10FFFF become U+FFFD.
std::string narrow(std::wstring_view wide);

}  // namespace harness
