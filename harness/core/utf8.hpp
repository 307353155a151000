#pragma once
// Lossy UTF-8 decoding shared by the hook runner and the reports.

#include <string>
#include <string_view>

namespace harness {

// Returns `bytes` with every maximal ill-formed subsequence replaced by one
// U+FFFD (EF BF BD), the Unicode Standard's substitution of maximal subparts.
// Well-formed text, control characters included, comes through byte for byte.
std::string decode_utf8_lossy(std::string_view bytes);
// The same, taking the bytes over: well-formed input (the usual case) is
// returned as it is, without a copy; otherwise the text is rebuilt once.
std::string decode_utf8_lossy(std::string&& bytes);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace harness
