/*
 * Implements the parts of Error that depend on the system, using the Windows C runtime and API.
 * Both makers fetch the system's message at once and store it with the code and path, so an Error
 * needs no further system call to be described.
 */
#include "harness/core/error.hpp"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "harness/core/wide.hpp"

namespace harness {

// If the lookup fails, the message stays empty but the code is still recorded.
Error Error::from_errno(int errno_value, std::string path) {
    char buffer[256] = {};
    // The CRT's thread-safe form; strerror shares one buffer between threads.
    if (strerror_s(buffer, sizeof buffer, errno_value) != 0) buffer[0] = '\0';
    return Error{Kind::os, errno_value, buffer, std::move(path)};
}

Error Error::from_windows(unsigned long error_code, std::string path) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the call allocates the text itself and writes its address through the
    // cast pointer, hence the size of 0. IGNORE_INSERTS leaves markers such as %1 untouched, which
    // is needed because no arguments are passed.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error_code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length != 0 && text != nullptr) {
        std::wstring_view view(text, length);
        // System messages end in ".\r\n"; the description goes on after them.
        while (!view.empty() && (view.back() == L'\n' || view.back() == L'\r' || view.back() == L' '))
            view.remove_suffix(1);
        message = narrow(view);
    } else {
        message = "unknown error";
    }
    // The buffer belongs to this function and must go back through LocalFree, after narrow() has
    // read it.
    if (text != nullptr) ::LocalFree(text);
    return Error{Kind::windows, static_cast<int>(error_code), std::move(message), std::move(path)};
}

// The kind is tested first because the number spaces overlap: 3 is ERROR_PATH_NOT_FOUND for
// Windows but ESRCH as an errno value.
bool Error::is_not_found() const {
    if (kind == Kind::os) return code == ENOENT;
    return kind == Kind::windows && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND);
}

}  // namespace harness
