#pragma once
// Included first in every C++ file of a Windows build (windows_deps.cmake).
// The Windows C runtime defines stdout and stderr as macros that expand to a
// call, (__acrt_iob_func(1)), so a field named after the stream it holds,
// such as ToolRunResult::stdout, would be rewritten into a call. The macros
// give way to variables that mean the same streams.

#include <cstdio>

namespace windows_stdio_detail {
inline std::FILE* c_stdout_stream() { return stdout; }
inline std::FILE* c_stderr_stream() { return stderr; }
}  // namespace windows_stdio_detail

#undef stdout
#undef stderr
// Defined before anything else in every file, so initialized before any
// other static of that file may use them.
inline std::FILE* const stdout = windows_stdio_detail::c_stdout_stream();
inline std::FILE* const stderr = windows_stdio_detail::c_stderr_stream();
