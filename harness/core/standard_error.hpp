#pragma once
// The one way the harness writes its own lines (errors, warnings) to
// standard error.

#include <string_view>

namespace harness {

// Writes `text` as given (no line feed is added) and flushes, so that it
// keeps its place among whatever standard output has already shown.
// Goes through std::cerr: on a case's thread that is the case's capture.
void write_stderr(std::string_view text);

}  // namespace harness
