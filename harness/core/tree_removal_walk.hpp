#pragma once
// The parts of tree removal that differ between systems, behind the general
// removal (tree_removal_walk_posix.cpp) that every POSIX system shares. Each
// system's tree_removal file defines the two functions below.

#include <fcntl.h>

#include <cstddef>
#include <filesystem>

#include "harness/core/unique_fd.hpp"

namespace harness::tree_walk {

// Listing buffers live on the heap: removal runs on workers, whose stack is
// the platform's default, which a tight `ulimit -s` makes small.
constexpr std::size_t listing_size = 4096;

class EntryVisitor {
public:
    // One entry of the directory being listed; `maybe_directory` is false only
    // when the listing said it is none. False stops the listing.
    virtual bool visit(const char* name, bool maybe_directory) = 0;

protected:
    ~EntryVisitor() = default;
};

// Calls the visitor for each entry of the directory open as `fd` ("." and
// ".." left out), from its start, until it returns false. Holds at most one
// descriptor of its own, and none once it returns; `listing` is a buffer of
// listing_size bytes it may use. 0, or the errno value of a failed listing.
int for_each_entry(int fd, char* listing, EntryVisitor& visitor);

// One pass over a tree made as expected, where the system has a fast way;
// false on anything unusual, leaving what is left to the general removal.
bool remove_tree_quickly(const std::filesystem::path& path);

// Opens a directory without following a link, close-on-exec.
inline UniqueFd open_directory(int parent_fd, const char* name) {
    return UniqueFd(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace harness::tree_walk
