#include "harness/engine/stdio_capture.hpp"

#include <stdio.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "harness/engine/capture.hpp"
#include "harness/engine/stdio_forwarding.hpp"

// Which way the C library has to make a stream of the program's own: the
// build system's checks set these (HOOK_CHAIN_HAS_FOPENCOOKIE for glibc and
// musl, HOOK_CHAIN_HAS_FUNOPEN for macOS and the BSDs).
#if !defined(HOOK_CHAIN_HAS_FOPENCOOKIE) || !defined(HOOK_CHAIN_HAS_FUNOPEN)
#error "the build system checks for fopencookie and funopen"
#endif

namespace harness::engine {

FILE* forwarding_out = nullptr;
FILE* forwarding_err = nullptr;

namespace {

// Where the C library declares stdout and stderr as objects the program may
// assign (glibc, macOS, FreeBSD); not where they are constant (musl) or the
// address of an array element (NetBSD, OpenBSD). Found by the compiler: the
// assignment depends on the template parameter, so its failure is no error.
template <typename Stream>
concept standard_streams_replaceable = requires(Stream stream) {
    stdout = stream;
    stderr = stream;
};

// Hands the bytes to the writing thread's capture buffer, or else to the
// original stream (the cookie), flushed. The count written, or -1.
[[maybe_unused]] long forward_bytes(void* cookie, const char* bytes, std::size_t size) {
    if (append_to_current_capture(std::string_view(bytes, size))) return static_cast<long>(size);
    FILE* const real = static_cast<FILE*>(cookie);
    const std::size_t written = std::fwrite(bytes, 1, size, real);
    if (std::fflush(real) != 0 || written != size) return written == 0 ? -1 : static_cast<long>(written);
    return static_cast<long>(size);
}

[[maybe_unused]] FILE* open_forwarding_stream([[maybe_unused]] FILE* real) {
#if HOOK_CHAIN_HAS_FOPENCOOKIE
    cookie_io_functions_t functions{};
    functions.write = [](void* cookie, const char* bytes, size_t size) -> ssize_t {
        return static_cast<ssize_t>(forward_bytes(cookie, bytes, size));
    };
    return ::fopencookie(real, "w", functions);
#elif HOOK_CHAIN_HAS_FUNOPEN
    // funopen's write takes and returns int, so a longer write is taken in
    // parts (the stream is unbuffered: parts of one call stay in order).
    return ::funopen(real, nullptr,
                     [](void* cookie, const char* bytes, int size) -> int {
                         return static_cast<int>(forward_bytes(cookie, bytes, static_cast<std::size_t>(size)));
                     },
                     nullptr, nullptr);
#else
    return nullptr;
#endif
}

[[maybe_unused]] FILE* forwarding_stream(FILE* real) {
    FILE* stream = open_forwarding_stream(real);
    if (stream == nullptr) return nullptr;
    if (std::setvbuf(stream, nullptr, _IONBF, 0) != 0) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

// Where the streams cannot be replaced, C stdio output stays uncaptured.
template <typename Stream>
void replace_standard_streams() {
    if constexpr (standard_streams_replaceable<Stream>) {
        // The originals stay open underneath (std::cout writes to them too, so
        // uncaptured output of both kinds keeps one order); the new streams
        // are never closed, as the originals never are.
        std::fflush(stdout);
        std::fflush(stderr);
        if (Stream out = forwarding_stream(stdout)) stdout = forwarding_out = out;
        if (Stream err = forwarding_stream(stderr)) stderr = forwarding_err = err;
    }
}

}  // namespace

void route_stdio_through_capture() { replace_standard_streams<FILE*>(); }

}  // namespace harness::engine
