#pragma once
// Test helpers shared by the test folders: the one scratch directory type
// (a private directory that removes itself), and a listing of a directory
// tree. Suites run concurrently on shared machines, so no test writes
// anywhere else.

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <utility>

namespace hc_test {

// A fresh directory under the temporary root (TMPDIR, else /tmp), removed
// with everything in it when the object goes. One that cannot be made stops
// the test: no test may fall back to a shared place.
class ScratchDir {
public:
    ScratchDir() {
#ifdef _WIN32
        // No mkdtemp: a random name, taken only by the call that creates it.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("hook_chain_test_" + std::to_string(random()) + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
            else if (ec) throw std::system_error(ec, "cannot create a scratch directory");
        }
        if (path_.empty()) throw std::system_error(EEXIST, std::generic_category(), "cannot create a scratch directory");
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "hook_chain_test_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "cannot create a scratch directory");
        path_ = pattern;
#endif
    }
    ScratchDir(ScratchDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    ScratchDir& operator=(ScratchDir&&) = delete;
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        if (path_.empty()) return;  // moved from
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Every entry below `root`, as paths relative to it with '/' separators;
// symbolic links are listed, not followed.
inline std::set<std::string> tree_of(const std::filesystem::path& root) {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        entries.insert(entry.path().lexically_relative(root).generic_string());
    return entries;
}

}  // namespace hc_test
