#include "harness/core/tree_removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace harness {

namespace {

constexpr int removal_attempts = 4;
// Deeper trees are left to the plain removal; each level holds a descriptor.
constexpr int max_repair_depth = 128;

// Gives the owner rwx on `name` (relative to `parent_fd`) when it is a
// directory, not a link to one, and then on every directory below it.
void repair_directory(int parent_fd, const char* name, int depth) {
    struct stat info{};
    if (::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) return;
    if ((info.st_mode & S_IRWXU) != S_IRWXU) {
        const mode_t wanted = (info.st_mode & 07777) | S_IRWXU;
        // The no-follow form needs /proc on Linux; without it, fall back to
        // the plain call, which the check just above made safe enough (the
        // tool that could swap in a link has ended).
        if (::fchmodat(parent_fd, name, wanted, AT_SYMLINK_NOFOLLOW) != 0) ::fchmodat(parent_fd, name, wanted, 0);
    }
    if (depth >= max_repair_depth) return;
    const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view child = entry->d_name;
        if (child == "." || child == "..") continue;
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) repair_directory(fd, entry->d_name, depth + 1);
    }
    ::closedir(dir);
}

}  // namespace

Result<void> remove_tree(const std::filesystem::path& path) {
    std::error_code ec;
    for (int attempt = 0; attempt < removal_attempts; ++attempt) {
        ec.clear();
        std::filesystem::remove_all(path, ec);
        if (!ec) return {};
        repair_directory(AT_FDCWD, path.c_str(), 0);
    }
    return std::unexpected(Error::from_errno(ec.value(), path.string()));
}

void remove_tree_or_warn(const std::filesystem::path& path) {
    const Result<void> removed = remove_tree(path);
    if (removed) return;
    const std::string line = "warning: could not remove directory tree: " + removed.error().describe() + "\n";
    // One write call, so the line stays whole among other threads' output.
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace harness
