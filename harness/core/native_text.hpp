#pragma once
// Compile-time path texts in the platform's own form: the project writes
// source-relative paths with '/', and a build for a platform that separates
// with '\' must report them with '\' (case descriptors, failure locations,
// the tool's path).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace harness {

inline constexpr bool backslash_platform = std::filesystem::path::preferred_separator == '\\';

// A string literal with every '/' turned into the platform's separator.
template <std::size_t N>
struct NativeText {
    char text[N]{};
    constexpr NativeText(const char (&source)[N]) {  // NOLINT: implicit, so literals convert in template arguments
        for (std::size_t i = 0; i < N; ++i) text[i] = (backslash_platform && source[i] == '/') ? '\\' : source[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// The literal in native form, with static storage: native_text<"cases/a.cpp">.
template <NativeText Source>
inline constexpr std::string_view native_text = Source.view();

// The same conversion at run time, for paths the compiler hands over
// (source locations).
inline std::string native_separators(std::string_view text) {
    std::string converted(text);
    if constexpr (backslash_platform) {
        for (char& c : converted)
            if (c == '/') c = '\\';
    }
    return converted;
}

}  // namespace harness
