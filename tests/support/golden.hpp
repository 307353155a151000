#pragma once
// Whole reports compared with files under tests/golden/. With
// HOOK_CHAIN_REGENERATE_GOLDEN=1 in the environment the comparison is
// replaced by rewriting the file, so a deliberate change to a report is one
// run plus a reviewed diff, never a hand edit of expected text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace hc_test {

inline bool regenerating_golden() {
    const char* value = std::getenv("HOOK_CHAIN_REGENERATE_GOLDEN");
    return value != nullptr && std::string_view(value) == "1";
}

// `name` is relative to tests/golden/ (HOOK_CHAIN_GOLDEN_DIR, set by the
// test folder's CMakeLists).
inline std::filesystem::path golden_path(std::string_view name) {
    return std::filesystem::path(HOOK_CHAIN_GOLDEN_DIR) / name;
}

// Expects `actual` to equal the golden file `name` byte for byte, or
// rewrites the file when regenerating.
inline void expect_golden(const std::string& actual, std::string_view name) {
    const std::filesystem::path path = golden_path(name);
    if (regenerating_golden()) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(actual.data(), static_cast<std::streamsize>(actual.size()));
        if (!out) ADD_FAILURE() << "cannot rewrite golden file " << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "missing golden file " << path << " (HOOK_CHAIN_REGENERATE_GOLDEN=1 writes it)";
        return;
    }
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(actual, expected) << "golden file " << path;
}

}  // namespace hc_test
