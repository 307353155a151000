// The Linux steps of the tool's file layer: the kernel refuses links during a whole lookup,
// closes runs of descriptors in one call and names a held directory by /proc/self/fd. Each
// falls back on the generic step where the kernel or the system lacks it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/openat2.h>

#include <cerrno>
#include <cstdint>

#include "tool/file_steps.hpp"

namespace vesk::file_steps {

int open_beneath(int dir_fd, const std::string& relative, int flags) {
#if defined(SYS_openat2)
    static bool has_openat2 = true;
    if (has_openat2) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
        how.resolve = RESOLVE_NO_SYMLINKS;
        const int fd = static_cast<int>(::syscall(SYS_openat2, dir_fd, relative.c_str(), &how, sizeof how));
        // A seccomp filter that does not know the call answers ENOSYS or EPERM.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
        has_openat2 = false;
    }
#endif
    return open_stepwise(dir_fd, relative, flags);
}

void close_all(const std::vector<int>& fds) {
    // Descriptors are handed out lowest first, so the caller's mostly form one run of
    // consecutive numbers. Each run made only of the caller's own is closed with one call; a
    // number in between that is not theirs is never inside a run.
    std::size_t first = 0;
    while (first < fds.size()) {
        std::size_t last = first;
        while (last + 1 < fds.size() && fds[last + 1] == fds[last] + 1) ++last;
        bool closed = false;
#if defined(SYS_close_range)
        // The system call itself: C libraries other than glibc may lack the wrapper.
        closed = last > first && ::syscall(SYS_close_range, static_cast<unsigned>(fds[first]),
                                           static_cast<unsigned>(fds[last]), 0u) == 0;
#endif
        if (!closed) {
            for (std::size_t i = first; i <= last; ++i) ::close(fds[i]);
        }
        first = last + 1;
    }
}

Result<DatabaseLocation> database_location(int dir_fd, std::string_view name, const std::filesystem::path& shown) {
    // The kernel resolves /proc/self/fd/N to the directory held open, not to the path it was
    // reached by, and the path stays short however deep the tool home lies. Without /proc (a
    // chroot, a minimal sandbox), or with something else mounted there, the link does not lead
    // to the held directory: the working directory serves instead.
    const std::string held = "/proc/self/fd/" + std::to_string(dir_fd);
    struct stat via {};
    struct stat direct {};
    if (::stat(held.c_str(), &via) == 0 && ::fstat(dir_fd, &direct) == 0 && via.st_dev == direct.st_dev &&
        via.st_ino == direct.st_ino) {
        return DatabaseLocation(held + "/" + std::string(name));
    }
    return enter_for_database(dir_fd, name, shown);
}

}  // namespace vesk::file_steps
