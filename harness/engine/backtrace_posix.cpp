#include "harness/engine/backtrace.hpp"

#include <cxxabi.h>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define HOOK_CHAIN_HAS_EXECINFO 1
#else
#define HOOK_CHAIN_HAS_EXECINFO 0
#endif

#include <cstdlib>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "harness/engine/program_symbols.hpp"

namespace harness::engine {

namespace {

#if HOOK_CHAIN_HAS_EXECINFO
std::string demangled_name(const std::string& mangled) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    if (status == 0 && name) return name.get();
    return mangled;
}

constexpr int max_frames = 128;

// The symbol in a line of backtrace_symbols, whose form is the C library's
// own: "module(symbol+0xoff) [0xaddr]" (glibc), "<n> module 0xaddr symbol +
// off" (macOS), "0xaddr <symbol+off> at module" (the BSDs' libexecinfo).
// Empty when the line names none.
std::string_view symbol_in(std::string_view line) {
    for (const auto& [open, close] : {std::pair{'(', '+'}, std::pair{'<', '+'}}) {
        const auto start = line.find(open);
        if (start == std::string_view::npos) continue;
        const auto end = line.find(close, start);
        if (end == std::string_view::npos || end == start + 1) return {};
        return line.substr(start + 1, end - start - 1);
    }
    const auto address = line.find(" 0x");
    if (address == std::string_view::npos) return {};
    const auto symbol = line.find(' ', address + 1);
    const auto offset = line.find(" + ", symbol == std::string_view::npos ? address : symbol);
    if (symbol == std::string_view::npos || offset == std::string_view::npos || offset <= symbol + 1) return {};
    return line.substr(symbol + 1, offset - symbol - 1);
}

// Frames outside what program_function_name names are described by
// backtrace_symbols; show the demangled name where there is one.
std::string describe_frame(std::string_view line) {
    const std::string_view symbol = symbol_in(line);
    if (symbol.empty()) return std::string(line);
    return demangled_name(std::string(symbol));
}
#endif

}  // namespace

#if HOOK_CHAIN_HAS_EXECINFO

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
        std::string frame = program_function_name(frames[i]);
        if (!frame.empty())
            frame = demangled_name(frame);
        else
            frame = symbols ? describe_frame(symbols.get()[i]) : fmt::format("{}", frames[i]);
        text += fmt::format("{:>4}: {}\n", i, frame);
    }
    return text;
}

#else

// The C library has no way to walk the stack (musl has none): no frames.
Frames capture_frames_from(const void*) { return {}; }

std::string format_backtrace(const Frames&) {
    return "stack backtrace:\n  (not available: this C library cannot walk the stack)\n";
}

#endif

}  // namespace harness::engine
