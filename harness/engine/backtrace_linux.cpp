/*
 * Records the stack as raw return addresses and turns them into text only when a report is
 * formatted. Each frame is named by program_function_name if it can, otherwise from its
 * backtrace_symbols line, and demangled where possible.
 */
#include "harness/engine/backtrace.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "harness/engine/program_symbols.hpp"

namespace harness::engine {

namespace {

// On a deeper stack the outermost frames are cut off.
constexpr int max_frames = 128;

std::string demangled(const std::string& mangled) {
    int status = 0;
    // The demangler allocates its result with malloc, hence free. A plain C name fails to demangle
    // and is returned unchanged.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    if (status == 0 && name) return name.get();
    return mangled;
}

// Frames outside the executable (the C library, a shared library) are named
// by backtrace_symbols, "module(mangled+0xoff) [0xaddr]"; show the demangled
// name where there is one.
std::string describe_frame(std::string_view line) {
    const auto open = line.find('(');
    // Searching from the parenthesis skips a plus in the module's own name, as in
    // "libstdc++.so.6(".
    const auto plus = line.find('+', open == std::string_view::npos ? 0 : open);
    // "module(+0x1f)" holds no symbol, so the whole line is kept for its module and offset.
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1)
        return std::string(line);
    return demangled(std::string(line.substr(open + 1, plus - open - 1)));
}

}  // namespace

Frames capture_frames_from(const void* innermost) {
    void* raw[max_frames];
    const int count = ::backtrace(raw, max_frames);
    int first = 0;
    while (first < count && raw[first] != innermost) ++first;
    if (first == count) first = 0;
    return Frames(raw + first, raw + count);
}

std::string format_backtrace(const Frames& frames) {
    std::string text = "stack backtrace:\n";
    if (frames.empty()) return text;
    // One block holds the pointers and their strings, so a single free releases both; if it is
    // null, unnamed frames print their bare address.
    std::unique_ptr<char*, decltype(&std::free)> symbols(
        ::backtrace_symbols(frames.data(), static_cast<int>(frames.size())), &std::free);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string frame = program_function_name(frames[i]);
        if (!frame.empty())
            frame = demangled(frame);
        else
            frame = symbols ? describe_frame(symbols.get()[i]) : fmt::format("{}", frames[i]);
        text += fmt::format("{:>4}: {}\n", i, frame);
    }
    return text;
}

}  // namespace harness::engine
