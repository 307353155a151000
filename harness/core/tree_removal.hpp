#pragma once
// Removing a directory tree that a tool may have made hard to remove.

#include <filesystem>

#include "harness/core/error.hpp"

namespace harness {

// Removes `path` and everything below it. Symbolic links are removed, never
// followed. When an attempt fails, the owner is given back read, write and
// search rights on every directory of the tree (again without following
// links or leaving the tree) and the removal is tried again, a few times, so
// that a directory the tool left with mode 000 or 0500, or a file created
// while the removal runs, does not keep the tree. The error is that of the
// last attempt. A path that does not exist is removed already.
Result<void> remove_tree(const std::filesystem::path& path);

// The one line that names a tree left behind, on standard error, straight to
// the process's descriptor (never into a case's captured output), in one
// write so it stays whole among other threads' output: "warning: could not
// remove directory tree: " and the error description, which ends with the path.
void warn_tree_left(const Error& error);

// remove_tree; if the tree still cannot be removed, warn_tree_left.
inline void remove_tree_or_warn(const std::filesystem::path& path) {
    if (const Result<void> removed = remove_tree(path); !removed) warn_tree_left(removed.error());
}

}  // namespace harness
