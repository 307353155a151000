#include "harness/engine/backtrace.hpp"

#include <windows.h>

#include <string_view>

#include <fmt/format.h>

#include "harness/core/wide.hpp"

namespace harness::engine {

namespace {

constexpr unsigned max_frames = 62;  // CaptureStackBackTrace's limit

// A MinGW build carries DWARF, not PDB symbols, so the system's symbol
// lookup cannot name our functions; each frame shows its module and offset,
// which addr2line -e <module> turns into a name and line.
std::string describe_frame(void* address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module))
        return fmt::format("{}", address);
    wchar_t name[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(module, name, MAX_PATH);
    std::string module_name = narrow(std::wstring_view(name, length));
    if (const auto slash = module_name.find_last_of("\\/"); slash != std::string::npos)
        module_name.erase(0, slash + 1);
    const auto offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
    return fmt::format("{}+{:#x}", module_name, offset);
}

}  // namespace

Frames capture_frames_from(const void* innermost) {
    void* raw[max_frames];
    const unsigned count = ::CaptureStackBackTrace(0, max_frames, raw, nullptr);
    unsigned first = 0;
    while (first < count && raw[first] != innermost) ++first;
    if (first == count) first = 0;
    return Frames(raw + first, raw + count);
}

std::string format_backtrace(const Frames& frames) {
    std::string text = "stack backtrace:\n";
    for (std::size_t i = 0; i < frames.size(); ++i) text += fmt::format("{:>4}: {}\n", i, describe_frame(frames[i]));
    return text;
}

}  // namespace harness::engine
