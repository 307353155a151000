#include "tool/files.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cerrno>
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

// The few conditions the tool's steps tell apart (a missing file, a closed standard stream)
// become their errno values, as on POSIX; every other failure keeps the Windows code and text.
Error os_error(DWORD code, std::string what, const std::filesystem::path& path) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Error::from_errno(ENOENT, std::move(what), path);
    case ERROR_INVALID_HANDLE:
        return Error::from_errno(EBADF, std::move(what), path);
    default:
        return windows_error(code, std::move(what), path);
    }
}

Error last_error(std::string what, const std::filesystem::path& path) {
    return os_error(::GetLastError(), std::move(what), path);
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

// Opens the entry itself for reading: a symbolic link or junction is opened as the link (its
// target is never reached), which the caller then refuses.
HANDLE open_without_following(const std::filesystem::path& path) {
    return ::CreateFileW(path.wstring().c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool is_link(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// Whether an opened handle is a plain file on disk: not a link, directory, pipe or device.
Result<bool> is_plain_file(HANDLE handle, const std::filesystem::path& path) {
    if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return std::unexpected(last_error("cannot examine", path));
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// Reads to the end. A pipe whose writer has gone reports ERROR_BROKEN_PIPE: that is its end of
// file.
Result<std::string> read_handle(HANDLE handle, std::size_t max_bytes, const std::filesystem::path& path,
                                const char* what) {
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_BROKEN_PIPE) return content;
            return std::unexpected(os_error(code, what, path));
        }
        if (got == 0) return content;
        if (content.size() + got > max_bytes) {
            // EFBIG lets a caller tell "too much" from a failed read.
            return std::unexpected(Error::from_errno(
                EFBIG, std::string(what) + ": more than " + std::to_string(max_bytes) + " bytes", path));
        }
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

HANDLE standard_handle(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
}

// A name beside `path` that no other writer picks: process id, a counter and the clock;
// CREATE_NEW refuses a name that is taken anyway.
std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = path;
    temp += L"." + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(counter++) + L"." +
            std::to_wstring(::GetTickCount64()) + L".tmp";
    return temp;
}

Result<EntryKind> kind_at(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return EntryKind::missing;
        return std::unexpected(os_error(code, "cannot examine", path));
    }
    // The attributes are the entry's own: a link to a directory is a link.
    if (is_link(attributes)) return EntryKind::other;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::directory;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::other;
    return EntryKind::regular;
}

Result<std::string> read_file_at(const std::filesystem::path& path, std::size_t max_bytes) {
    Handle file(open_without_following(path));
    if (!file.valid()) return std::unexpected(last_error("cannot open", path));
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file.get(), &info) &&
        is_link(info.dwFileAttributes))
        return std::unexpected(Error::plain("refusing to read a symbolic link", path));
    auto plain = is_plain_file(file.get(), path);
    if (!plain) return std::unexpected(plain.error());
    if (!*plain) return std::unexpected(Error::plain("not a regular file", path));
    return read_handle(file.get(), max_bytes, path, "cannot read");
}

Result<bool> create_file_at(const std::filesystem::path& path) {
    Handle file(::CreateFileW(path.wstring().c_str(), GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
        return std::unexpected(os_error(code, "cannot create", path));
    }
    if (!file.close_now()) return std::unexpected(last_error("cannot close", path));
    return true;
}

Result<bool> remove_at(const std::filesystem::path& path) {
    const std::wstring wide = path.wstring();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
        return std::unexpected(os_error(code, "cannot remove", path));
    }
    // A directory link or junction is removed as a directory entry, never entered.
    const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(wide.c_str())
                                                                        : ::DeleteFileW(wide.c_str());
    if (removed) return true;
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
    return std::unexpected(os_error(code, "cannot remove", path));
}

Result<void> replace_at(const std::filesystem::path& path, std::string_view content) {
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
    // A rename replaces a link at `path` itself; its target is never opened.
    if (!::MoveFileExW(temp.wstring().c_str(), path.wstring().c_str(), MOVEFILE_REPLACE_EXISTING))
        return fail(last_error("cannot rename into place", path));
    return {};
}

}  // namespace

Result<std::string> read_standard_input(std::size_t max_bytes) {
    const HANDLE input = standard_handle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE)
        return std::unexpected(Error::from_errno(EBADF, "cannot read standard input"));
    return read_handle(input, max_bytes, {}, "cannot read standard input");
}

Result<void> write_standard_output(std::string_view bytes) {
    std::fflush(stdout);
    const HANDLE output = standard_handle(STD_OUTPUT_HANDLE);
    if (output == INVALID_HANDLE_VALUE)
        return std::unexpected(Error::from_errno(EBADF, "cannot write standard output"));
    return write_handle(output, bytes, {}, "cannot write standard output");
}

Result<OpenDirectory> OpenDirectory::open(const std::filesystem::path& dir) {
    const DWORD attributes = ::GetFileAttributesW(dir.wstring().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_error("cannot open the tool home", dir));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::unexpected(windows_error(ERROR_DIRECTORY, "cannot open the tool home", dir));
    return OpenDirectory(dir);
}

Result<OpenDirectory> OpenDirectory::open_child(std::string_view name) const {
    const auto child = path_of(name);
    auto kind = kind_at(child);
    if (!kind) return std::unexpected(kind.error());
    if (*kind == EntryKind::missing) return std::unexpected(Error::from_errno(ENOENT, "cannot open the directory", child));
    // A junction or directory link reports `other`: refused, like any entry that is no directory.
    if (*kind != EntryKind::directory)
        return std::unexpected(Error::plain("refusing a link or an entry that is not a directory", child));
    return OpenDirectory(child);
}

OpenDirectory::OpenDirectory(OpenDirectory&& other) noexcept
    : path_(std::move(other.path_)), buffer_(std::move(other.buffer_)) {}

OpenDirectory::~OpenDirectory() = default;

Result<EntryKind> OpenDirectory::entry_kind(std::string_view name) const { return kind_at(path_of(name)); }

Result<std::string> OpenDirectory::read_regular_file(std::string_view relative, std::size_t max_bytes) const {
    // Each directory on the way is looked at before the file is opened (the file itself is
    // opened as the entry, never through a link); a swap in between is the race left here.
    for (std::size_t slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/', slash + 1)) {
        auto kind = kind_at(path_of(relative.substr(0, slash)));
        if (!kind) return std::unexpected(kind.error());
        if (*kind == EntryKind::missing) return std::unexpected(Error::from_errno(ENOENT, "cannot open", path_of(relative)));
        if (*kind != EntryKind::directory)
            return std::unexpected(Error::plain("refusing to read through a link", path_of(relative)));
    }
    return read_file_at(path_of(relative), max_bytes);
}

Result<bool> OpenDirectory::create_empty_file_exclusively(std::string_view name) const {
    return create_file_at(path_of(name));
}

Result<bool> OpenDirectory::remove_entry(std::string_view name) const { return remove_at(path_of(name)); }

Result<void> OpenDirectory::replace_file(std::string_view name, std::string_view content) const {
    return replace_at(path_of(name), content);
}

Result<DatabaseLocation> OpenDirectory::database_location(std::string_view name) const {
    // SQLite takes UTF-8 names on every platform.
    const std::u8string text = path_of(name).u8string();
    return DatabaseLocation(std::string(text.begin(), text.end()));
}

std::optional<std::string_view> OpenDirectory::peek(const std::string& relative, std::size_t max_bytes) {
    // The relative name is UTF-8, as every text in the tool.
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        auto kind = kind_at(path_of(std::string_view(relative).substr(0, slash)));
        if (!kind || *kind != EntryKind::directory) return std::nullopt;
    }
    const std::filesystem::path path = path_of(relative);
    Handle file(open_without_following(path));
    if (!file.valid()) return std::nullopt;
    auto plain = is_plain_file(file.get(), path);
    if (!plain || !*plain) return std::nullopt;
    buffer_.resize(max_bytes);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(max_bytes, 1u << 30));
    if (!::ReadFile(file.get(), buffer_.data(), wanted, &got, nullptr)) return std::nullopt;
    return std::string_view(buffer_.data(), got);
}

std::size_t OpenDirectory::peek_each(const std::vector<std::string>& names, std::string_view file,
                                     std::size_t max_bytes,
                                     const std::function<bool(std::size_t, std::optional<std::string_view>)>& look) {
    // Windows has no batched open and read to use; each record is peeked at in turn.
    std::string relative;
    for (std::size_t i = 0; i < names.size(); ++i) {
        relative.assign(names[i]).append("/").append(file);
        if (look(i, peek(relative, max_bytes))) return i;
    }
    return names.size();
}

Result<std::vector<std::string>> OpenDirectory::list_plain_directories() const {
    const std::filesystem::path& dir = path_;
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileExW((dir.wstring() + L"\\*").c_str(), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return std::unexpected(last_error("cannot list", dir));
    std::vector<std::string> names;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        // The attributes are the entry's own, so a junction or directory link is left out.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !is_link(entry.dwFileAttributes))
            names.push_back(to_utf8(name));
    } while (::FindNextFileW(search, &entry));
    const DWORD code = ::GetLastError();
    ::FindClose(search);
    if (code != ERROR_NO_MORE_FILES) return std::unexpected(os_error(code, "cannot list", dir));
    return names;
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
