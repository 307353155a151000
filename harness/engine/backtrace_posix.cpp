#include "harness/engine/backtrace.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include <fmt/format.h>

namespace harness::engine {

namespace {

constexpr int max_frames = 128;

// backtrace_symbols gives "module(mangled+0xoff) [0xaddr]"; show the
// demangled name where there is one.
std::string describe_frame(std::string_view line) {
    const auto open = line.find('(');
    const auto plus = line.find('+', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1)
        return std::string(line);
    const std::string mangled(line.substr(open + 1, plus - open - 1));
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled) return demangled.get();
    return mangled;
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
    std::unique_ptr<char*, decltype(&std::free)> symbols(
        ::backtrace_symbols(frames.data(), static_cast<int>(frames.size())), &std::free);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string frame = symbols ? describe_frame(symbols.get()[i]) : fmt::format("{}", frames[i]);
        text += fmt::format("{:>4}: {}\n", i, frame);
    }
    return text;
}

}  // namespace harness::engine
