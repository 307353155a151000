#include "tool/files.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <utility>

namespace vesk {

namespace {

// UTF-16 from the API as UTF-8, the form of every text in the tool (paths
// go through std::filesystem::path, which converts on its own).
std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = static_cast<int>(std::min<std::size_t>(wide.size(), std::numeric_limits<int>::max()));
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), needed, nullptr, nullptr);
    return text;
}

Error windows_error(DWORD code, std::string what, const std::filesystem::path& path) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring_view message(text != nullptr ? text : L"", text != nullptr ? length : 0);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.remove_suffix(1);
    Error error{std::move(what), path.string(), Error::Source::windows, static_cast<int>(code), to_utf8(message)};
    if (text != nullptr) ::LocalFree(text);
    return error;
}

Error last_error(std::string what, const std::filesystem::path& path) {
    return windows_error(::GetLastError(), std::move(what), path);
}

// Closes a handle on every way out of a function.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) ::CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Closes now so that a failing close can be reported.
    bool close_now() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

private:
    HANDLE handle_;
};

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Reads to the end. A pipe whose writer has gone reports ERROR_BROKEN_PIPE:
// that is its end of file.
Result<std::string> read_handle(HANDLE handle, const std::filesystem::path& path, const char* what) {
    std::string content;
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_BROKEN_PIPE) return content;
            return std::unexpected(windows_error(code, what, path));
        }
        if (got == 0) return content;
        content.append(buffer, got);
    }
}

Result<void> write_handle(HANDLE handle, std::string_view bytes, const std::filesystem::path& path,
                          const char* what) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return std::unexpected(last_error(what, path));
        bytes.remove_prefix(written);
    }
    return {};
}

// A name beside `path` that no other writer picks: process id, a counter and
// the clock; CREATE_NEW refuses a name that is taken anyway.
std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = path;
    temp += L"." + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(counter++) + L"." +
            std::to_wstring(::GetTickCount64()) + L".tmp";
    return temp;
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
    Handle file(::CreateFileW(path.wstring().c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::unexpected(last_error("cannot open", path));
    return read_handle(file.get(), path, "cannot read");
}

Result<std::string> read_standard_input() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    // A host that starts the hook without stdin sends no payload; that is not a fault.
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return std::string{};
    return read_handle(input, {}, "cannot read standard input");
}

Result<void> write_standard_output(std::string_view bytes) {
    std::fflush(stdout);
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return std::unexpected(windows_error(ERROR_INVALID_HANDLE, "cannot write standard output", {}));
    return write_handle(output, bytes, {}, "cannot write standard output");
}

Result<void> touch_file(const std::filesystem::path& path) {
    Handle file(::CreateFileW(path.wstring().c_str(), GENERIC_WRITE, share_all, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::unexpected(last_error("cannot create", path));
    if (!file.close_now()) return std::unexpected(last_error("cannot close", path));
    return {};
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::path temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
        temp = temporary_sibling(path);
        created = ::CreateFileW(temp.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return std::unexpected(last_error("cannot create a temporary file", temp));
    }
    Handle file(created);
    if (!file.valid()) return std::unexpected(last_error("cannot create a temporary file", temp));

    auto fail = [&temp](Error error) -> Result<void> {
        ::DeleteFileW(temp.wstring().c_str());
        return std::unexpected(std::move(error));
    };
    if (auto written = write_handle(file.get(), content, temp, "cannot write"); !written) {
        file.close_now();
        return fail(written.error());
    }
    if (!file.close_now()) return fail(last_error("cannot close", temp));
    if (!::MoveFileExW(temp.wstring().c_str(), path.wstring().c_str(), MOVEFILE_REPLACE_EXISTING))
        return fail(last_error("cannot rename into place", path));
    return {};
}

void prepare_standard_streams() {
    for (const int fd : {0, 1, 2}) ::_setmode(fd, _O_BINARY);
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(to_utf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

}  // namespace vesk
