#pragma once
// Included first in every C++ file of a musl build (the top CMakeLists.txt).
// musl's <stdio.h> defines stdout and stderr as macros that name themselves,
// (stdout), so a field named after the stream it holds, such as
// ToolRunResult::stdout, would be rewritten into a parenthesized name. The
// macros go; the constant objects they named stay.

#include <cstdio>

#undef stdout
#undef stderr
