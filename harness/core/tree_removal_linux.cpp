#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string_view>

#include "harness/core/tree_removal_walk.hpp"
#include "harness/core/unique_fd.hpp"

namespace harness::tree_walk {

namespace {

// Deeper trees are left to the general removal, as are trees met with few
// descriptors left: this pass holds one per level.
constexpr int max_quick_depth = 16;

bool remove_entry_quickly(int parent_fd, const char* name, unsigned char type, int depth);

// Empties the directory open as `fd`. Every system call here is one the removal needs: the
// listing comes straight from the kernel and names each entry's type, so nothing is looked
// up twice and no entry is examined before it goes.
bool clear_directory_quickly(int fd, int depth) {
    const std::unique_ptr<char[]> listing(new char[listing_size]);
    bool all_removed = true;
    for (;;) {
        const ssize_t got = ::getdents64(fd, listing.get(), listing_size);
        if (got == 0) return all_removed;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(listing.get() + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (!remove_entry_quickly(fd, entry->d_name, entry->d_type, depth)) all_removed = false;
        }
    }
}

bool remove_entry_quickly(int parent_fd, const char* name, unsigned char type, int depth) {
    if (type != DT_DIR) {
        if (::unlinkat(parent_fd, name, 0) == 0) return true;
        // The listing may not know the type, or the entry was replaced by a directory.
        if (errno != EISDIR) return false;
    }
    if (depth >= max_quick_depth) return false;
    const UniqueFd fd = open_directory(parent_fd, name);
    if (fd.get() < 0) return false;
    return clear_directory_quickly(fd.get(), depth + 1) && ::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0;
}

}  // namespace

// One pass over a tree made as expected. False on anything unusual (a right taken away, an
// entry appearing meanwhile, a deep tree, descriptors running out): what is left then goes
// to the general removal.
bool remove_tree_quickly(const std::filesystem::path& path) {
    {
        const UniqueFd fd = open_directory(AT_FDCWD, path.c_str());
        if (fd.get() < 0 || !clear_directory_quickly(fd.get(), 0)) return false;
    }
    return ::rmdir(path.c_str()) == 0;
}

// Straight from the kernel, on the directory's own descriptor: no descriptor of its own.
int for_each_entry(int fd, char* listing, EntryVisitor& visitor) {
    if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
    for (;;) {
        const ssize_t got = ::getdents64(fd, listing, listing_size);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (!visitor.visit(entry->d_name, entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) return 0;
        }
    }
}

}  // namespace harness::tree_walk
