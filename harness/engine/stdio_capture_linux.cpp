// Defines the C library's wide output functions below; built outside any
// unity batch so that no fortified inline form of them is in scope.
#undef _FORTIFY_SOURCE

#include "harness/engine/stdio_capture.hpp"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <wchar.h>

// Not declared unless _FORTIFY_SOURCE is on; always exported by glibc.
extern "C" int __vfwprintf_chk(FILE* __restrict stream, int flag, const wchar_t* __restrict format, va_list args);
extern "C" int __fwprintf_chk(FILE* __restrict stream, int flag, const wchar_t* __restrict format, ...);
extern "C" int __vwprintf_chk(int flag, const wchar_t* __restrict format, va_list args);
extern "C" int __wprintf_chk(int flag, const wchar_t* __restrict format, ...);

#include <cerrno>
#include <string>
#include <string_view>

#include "harness/core/wide.hpp"
#include "harness/engine/capture.hpp"

namespace harness::engine {

namespace {

// Set once, before any worker starts; only read afterwards.
FILE* forwarding_out = nullptr;
FILE* forwarding_err = nullptr;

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

// Wide output. glibc's cookie streams are byte-oriented for good: wprintf,
// fputws and the like fail on them with -1, so a case's wide text would be
// lost whether capture is on or off. The program's own definitions of those
// functions take precedence over the C library's, linked statically or not.
// Aimed at a forwarding stream, they write the text as UTF-8 through it (the
// encoding and route of the wide C++ streams); any other stream goes on to
// the one wide formatter left to the C library, __vfwprintf_chk, which does
// what its unchecked twin does when given flag 0.
namespace {

using harness::engine::forwarding_err;
using harness::engine::forwarding_out;

bool is_forwarding(FILE* stream) { return stream != nullptr && (stream == forwarding_out || stream == forwarding_err); }

int library_print(FILE* stream, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = __vfwprintf_chk(stream, 0, format, args);
    va_end(args);
    return count;
}

int write_utf8(FILE* stream, std::wstring_view text) {
    const std::string bytes = harness::narrow(text);
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() ? 0 : -1;
}

// Formats with the C library (into a wide memory stream, so any length fits)
// and writes the result through the forwarding stream.
int print_formatted(FILE* stream, int flag, const wchar_t* format, va_list args) {
    wchar_t* text = nullptr;
    size_t length = 0;
    FILE* memory = ::open_wmemstream(&text, &length);
    if (memory == nullptr) return -1;
    const int count = __vfwprintf_chk(memory, flag, format, args);
    const int format_errno = errno;
    const bool closed = std::fclose(memory) == 0;
    const int written = count < 0 || !closed ? -1 : write_utf8(stream, std::wstring_view(text, length));
    std::free(text);
    if (count < 0) errno = format_errno;
    return written < 0 ? -1 : count;
}

int print(FILE* stream, int flag, const wchar_t* format, va_list args) {
    if (!is_forwarding(stream)) return __vfwprintf_chk(stream, flag, format, args);
    return print_formatted(stream, flag, format, args);
}

int put_text(const wchar_t* text, FILE* stream) {
    if (!is_forwarding(stream)) return library_print(stream, L"%ls", text) < 0 ? -1 : 0;
    return write_utf8(stream, text);
}

wint_t put_char(wchar_t c, FILE* stream) {
    if (!is_forwarding(stream)) return library_print(stream, L"%lc", static_cast<wint_t>(c)) < 0 ? WEOF : c;
    return write_utf8(stream, std::wstring_view(&c, 1)) == 0 ? c : WEOF;
}

}  // namespace

extern "C" {

int vfwprintf(FILE* __restrict stream, const wchar_t* __restrict format, va_list args) {
    return print(stream, 0, format, args);
}

int fwprintf(FILE* __restrict stream, const wchar_t* __restrict format, ...) {
    va_list args;
    va_start(args, format);
    const int count = print(stream, 0, format, args);
    va_end(args);
    return count;
}

int vwprintf(const wchar_t* __restrict format, va_list args) { return print(stdout, 0, format, args); }

int wprintf(const wchar_t* __restrict format, ...) {
    va_list args;
    va_start(args, format);
    const int count = print(stdout, 0, format, args);
    va_end(args);
    return count;
}

// The fortified forms that _FORTIFY_SOURCE calls instead, but for
// __vfwprintf_chk, the formatter everything above goes on to.
int __fwprintf_chk(FILE* __restrict stream, int flag, const wchar_t* __restrict format, ...) {
    va_list args;
    va_start(args, format);
    const int count = print(stream, flag, format, args);
    va_end(args);
    return count;
}

int __vwprintf_chk(int flag, const wchar_t* __restrict format, va_list args) {
    return print(stdout, flag, format, args);
}

int __wprintf_chk(int flag, const wchar_t* __restrict format, ...) {
    va_list args;
    va_start(args, format);
    const int count = print(stdout, flag, format, args);
    va_end(args);
    return count;
}

int fputws(const wchar_t* __restrict text, FILE* __restrict stream) { return put_text(text, stream); }

// The stream's lock is recursive, so taking it again is harmless here.
int fputws_unlocked(const wchar_t* __restrict text, FILE* __restrict stream) { return put_text(text, stream); }

wint_t fputwc(wchar_t c, FILE* stream) { return put_char(c, stream); }

wint_t putwc(wchar_t c, FILE* stream) { return put_char(c, stream); }

wint_t putwchar(wchar_t c) { return put_char(c, stdout); }

wint_t fputwc_unlocked(wchar_t c, FILE* stream) { return put_char(c, stream); }

wint_t putwc_unlocked(wchar_t c, FILE* stream) { return put_char(c, stream); }

wint_t putwchar_unlocked(wchar_t c) { return put_char(c, stdout); }

}  // extern "C"
