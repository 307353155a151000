#pragma once
// Test helpers shared by the test folders: a scratch directory
// that removes itself, and a listing of a directory tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "fixtures/sandbox.hpp"

namespace hc_test {

// A fresh directory under the temporary root, removed when the test ends.
inline fixtures::TempDir scratch_dir() {
    auto dir = fixtures::create_temp_dir(fixtures::temp_root());
    if (!dir) ADD_FAILURE() << "cannot create a scratch directory: " << dir.error().describe();
    return dir ? std::move(*dir) : fixtures::TempDir();
}

// Every entry below `root`, as paths relative to it with '/' separators;
// symbolic links are listed, not followed.
inline std::set<std::string> tree_of(const std::filesystem::path& root) {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        entries.insert(entry.path().lexically_relative(root).generic_string());
    return entries;
}

}  // namespace hc_test
