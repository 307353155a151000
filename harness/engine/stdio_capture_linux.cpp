#include "harness/engine/stdio_capture.hpp"

#include <stdio.h>
#include <sys/types.h>

#include <cstdio>
#include <string_view>

#include "harness/engine/capture.hpp"
#include "harness/engine/stdio_forwarding.hpp"

namespace harness::engine {

FILE* forwarding_out = nullptr;
FILE* forwarding_err = nullptr;

namespace {

// The cookie is the original stream.
ssize_t forward_write(void* cookie, const char* bytes, size_t size) {
    if (append_to_current_capture(std::string_view(bytes, size))) return static_cast<ssize_t>(size);
    FILE* const real = static_cast<FILE*>(cookie);
    const size_t written = std::fwrite(bytes, 1, size, real);
    if (std::fflush(real) != 0 || written != size) return written == 0 ? -1 : static_cast<ssize_t>(written);
    return static_cast<ssize_t>(size);
}

FILE* forwarding_stream(FILE* real) {
    cookie_io_functions_t functions{};
    functions.write = forward_write;
    FILE* stream = ::fopencookie(real, "w", functions);
    if (stream == nullptr) return nullptr;
    if (std::setvbuf(stream, nullptr, _IONBF, 0) != 0) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

}  // namespace

void route_stdio_through_capture() {
    // The originals stay open underneath (std::cout writes to them too, so
    // uncaptured output of both kinds keeps one order); the new streams are
    // never closed, as the originals never are.
    std::fflush(stdout);
    std::fflush(stderr);
    if (FILE* out = forwarding_stream(stdout)) stdout = forwarding_out = out;
    if (FILE* err = forwarding_stream(stderr)) stderr = forwarding_err = err;
}

}  // namespace harness::engine
