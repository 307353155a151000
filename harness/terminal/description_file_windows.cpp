/*
 * Reads a small disk file whole into memory, turning down other kinds of handle and files over the
 * limit. The Handle object owns the open file, so every return path after the open closes it.
 */
#include "harness/terminal/description_file.hpp"

#include <windows.h>

namespace harness::terminal {

namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

Result<std::string> read_description_file(const std::filesystem::path& path, std::size_t limit) {
    // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS; a pipe
    // or a console device can, so the handle's type decides before any read.
    const Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return std::unexpected(Error::from_windows(::GetLastError(), path.string()));
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return std::unexpected(Error::make(Error::Kind::invalid_data, "not a regular file", path.string()));

    std::string bytes;
    char chunk[4096];
    // Runs while the size is at most the limit, so a file of exactly that size gets one more read
    // to find its end. With a limit of 65536, sixteen full chunks reach it and the seventeenth
    // read returns 0 or shows the excess.
    while (bytes.size() <= limit) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr))
            return std::unexpected(Error::from_windows(::GetLastError(), path.string()));
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    if (bytes.size() > limit)
        return std::unexpected(Error::make(Error::Kind::invalid_data, "terminfo file is too large", path.string()));
    return bytes;
}

}  // namespace harness::terminal
