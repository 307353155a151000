#pragma once
// The C streams that stand in for stdout and stderr while capture is on,
// shared by the file that makes them (stdio_capture) and the wide output
// functions the program defines over the C library's (wide_output_posix.cpp).

#include <stdio.h>

namespace harness::engine {

// Set once, before any worker starts, where the streams could be replaced;
// null otherwise. Only read afterwards.
extern FILE* forwarding_out;
extern FILE* forwarding_err;

inline bool is_forwarding(FILE* stream) {
    return stream != nullptr && (stream == forwarding_out || stream == forwarding_err);
}

}  // namespace harness::engine
