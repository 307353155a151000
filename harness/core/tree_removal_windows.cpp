#include "harness/core/tree_removal.hpp"

#include <windows.h>

#include <string>

#include "harness/core/wide.hpp"

namespace harness {

namespace {

constexpr int removal_attempts = 4;

bool is_link(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// The first failure of one attempt, kept so the caller can name it.
struct RemovalFailure {
    DWORD code = ERROR_SUCCESS;
    std::wstring path;

    void note(const std::wstring& where) {
        if (code != ERROR_SUCCESS) return;
        code = ::GetLastError();
        path = where;
    }
};

// A read-only file or directory cannot be deleted until the attribute is
// cleared, which the sandbox's owner may do; this is Windows' counterpart of
// the rights a tool can take away on POSIX.
void clear_read_only(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        ::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

void remove_entry(const std::wstring& path, DWORD attributes, RemovalFailure& failure);

// Walks the tree with FindFirstFileExW, which reports an entry's own
// attributes: a junction or a directory symbolic link carries
// FILE_ATTRIBUTE_REPARSE_POINT and is removed as a link (RemoveDirectoryW on
// the link itself) instead of being entered. This toolchain's
// std::filesystem::remove_all follows such links, which could delete files
// outside the tree.
void remove_contents(const std::wstring& dir, RemovalFailure& failure) {
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                       nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        failure.note(dir);
        return;
    }
    do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        remove_entry(dir + L"\\" + entry.cFileName, entry.dwFileAttributes, failure);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
}

void remove_entry(const std::wstring& path, DWORD attributes, RemovalFailure& failure) {
    clear_read_only(path, attributes);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (!is_link(attributes)) remove_contents(path, failure);
        if (!::RemoveDirectoryW(path.c_str())) failure.note(path);
    } else if (!::DeleteFileW(path.c_str())) {
        failure.note(path);
    }
}

}  // namespace

Result<void> remove_tree(const std::filesystem::path& path) {
    const std::wstring root = path.wstring();
    RemovalFailure failure;
    for (int attempt = 0; attempt < removal_attempts; ++attempt) {
        const DWORD attributes = ::GetFileAttributesW(root.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
            return std::unexpected(Error::from_windows(code, path.string()));
        }
        failure = RemovalFailure{};
        remove_entry(root, attributes, failure);
        if (failure.code == ERROR_SUCCESS) return {};
    }
    return std::unexpected(Error::from_windows(failure.code, narrow(failure.path)));
}

void warn_tree_left(const Error& error) {
    const std::string line = "warning: could not remove directory tree: " + error.describe() + "\n";
    HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace harness
