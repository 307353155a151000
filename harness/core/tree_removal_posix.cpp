#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "harness/core/tree_removal_walk.hpp"

namespace harness::tree_walk {

// Nothing quicker than the general removal that POSIX alone allows: the C
// library's listing needs a descriptor per level, and whether an entry
// removed while a listing runs still shows up is left open.
bool remove_tree_quickly(const std::filesystem::path&) { return false; }

// Through the C library's listing, on a copy of the descriptor (its own offset,
// closed with the listing), so the caller's descriptor stays its own.
int for_each_entry(int fd, char*, EntryVisitor& visitor) {
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return errno;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        const int code = errno;
        ::close(copy);
        return code;
    }
    int code = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            code = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!visitor.visit(entry->d_name, true)) break;
    }
    ::closedir(dir);
    return code;
}

}  // namespace harness::tree_walk
