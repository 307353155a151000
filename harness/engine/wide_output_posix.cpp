// Defines C library functions (the wide output ones) over the library's own;
// built outside any unity batch so that no fortified inline form of them is
// in scope.
#undef _FORTIFY_SOURCE

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

// Wide output aimed at a capture stream (stdio_forwarding.hpp) must reach it
// as UTF-8, the encoding and route of the wide C++ streams. The C libraries
// do not do that on their own:
// - glibc's cookie streams are byte-oriented for good: wprintf, fputws and
//   the like fail on them with -1, so a case's wide text would be lost;
// - on macOS and the BSDs a funopen stream takes wide output, but encodes it
//   by the locale's LC_CTYPE, which in the C locale is no UTF-8 (and fails
//   for any character past U+00FF);
// - where the standard streams cannot be replaced (musl: they are const),
//   there is no capture stream and nothing to do.
// So the program defines the wide output functions itself (its definitions
// take precedence over the C library's, linked statically or not): aimed at
// a capture stream they format with the library and write UTF-8 through it;
// any other stream goes on to a formatter of the library's that the program
// does not replace: __vfwprintf_chk on glibc (which does what its unchecked
// twin does when given flag 0), vfwprintf_l with the thread's locale where
// the library has the xlocale functions.
#if defined(__GLIBC__)
#define HOOK_CHAIN_WIDE_OUTPUT_GLIBC 1
extern "C" int __vfwprintf_chk(FILE* __restrict stream, int flag, const wchar_t* __restrict format, va_list args);
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__DragonFly__)
#include <locale.h>
#include <xlocale.h>
#define HOOK_CHAIN_WIDE_OUTPUT_XLOCALE 1
#endif

#if defined(HOOK_CHAIN_WIDE_OUTPUT_GLIBC) || defined(HOOK_CHAIN_WIDE_OUTPUT_XLOCALE)

#include <cerrno>
#include <string>
#include <string_view>

#include "harness/core/wide.hpp"
#include "harness/engine/stdio_forwarding.hpp"

namespace {

using harness::engine::is_forwarding;

// The library's own formatter; `flag` is glibc's fortification level.
int library_vprint(FILE* stream, int flag, const wchar_t* format, va_list args) {
#if defined(HOOK_CHAIN_WIDE_OUTPUT_GLIBC)
    return __vfwprintf_chk(stream, flag, format, args);
#else
    (void)flag;
    return ::vfwprintf_l(stream, ::uselocale(nullptr), format, args);
#endif
}

int library_print(FILE* stream, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = library_vprint(stream, 0, format, args);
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
    const int count = library_vprint(memory, flag, format, args);
    const int format_errno = errno;
    const bool closed = std::fclose(memory) == 0;
    const int written = count < 0 || !closed ? -1 : write_utf8(stream, std::wstring_view(text, length));
    std::free(text);
    if (count < 0) errno = format_errno;
    return written < 0 ? -1 : count;
}

int print(FILE* stream, int flag, const wchar_t* format, va_list args) {
    if (!is_forwarding(stream)) return library_vprint(stream, flag, format, args);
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

// The names are in parentheses: some C libraries also define a few of them
// as macros (putwc and putwchar on the BSDs).
extern "C" {

int(vfwprintf)(FILE* __restrict stream, const wchar_t* __restrict format, va_list args) {
    return print(stream, 0, format, args);
}

int(fwprintf)(FILE* __restrict stream, const wchar_t* __restrict format, ...) {
    va_list args;
    va_start(args, format);
    const int count = print(stream, 0, format, args);
    va_end(args);
    return count;
}

int(vwprintf)(const wchar_t* __restrict format, va_list args) { return print(stdout, 0, format, args); }

int(wprintf)(const wchar_t* __restrict format, ...) {
    va_list args;
    va_start(args, format);
    const int count = print(stdout, 0, format, args);
    va_end(args);
    return count;
}

int(fputws)(const wchar_t* __restrict text, FILE* __restrict stream) { return put_text(text, stream); }

wint_t(fputwc)(wchar_t c, FILE* stream) { return put_char(c, stream); }

wint_t(putwc)(wchar_t c, FILE* stream) { return put_char(c, stream); }

wint_t(putwchar)(wchar_t c) { return put_char(c, stdout); }

#if defined(HOOK_CHAIN_WIDE_OUTPUT_GLIBC)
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

// glibc's unlocked forms. The stream's lock is recursive, so taking it
// again is harmless here.
int fputws_unlocked(const wchar_t* __restrict text, FILE* __restrict stream) { return put_text(text, stream); }

wint_t fputwc_unlocked(wchar_t c, FILE* stream) { return put_char(c, stream); }

wint_t putwc_unlocked(wchar_t c, FILE* stream) { return put_char(c, stream); }

wint_t putwchar_unlocked(wchar_t c) { return put_char(c, stdout); }
#endif

}  // extern "C"

#endif
