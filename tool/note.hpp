#pragma once
// Diagnostics: one line per problem on standard error, never on standard output
// (a hook's standard output belongs to the host).

#include <string>
#include <string_view>

namespace vesk {

// Sets the text that starts every diagnostic line, e.g. "vesk hook-check".
void set_note_prefix(std::string prefix);
// Writes one diagnostic line to standard error.
void note(std::string_view message);

}  // namespace vesk
