#include "harness/engine/thread_identity.hpp"

#include <windows.h>

#include <optional>

#include "harness/core/wide.hpp"

namespace harness::engine {

namespace {

thread_local std::optional<std::string> full_thread_name;

// Static initialization runs on the process's main thread.
const DWORD main_thread_id = ::GetCurrentThreadId();

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// SetThreadDescription exists from Windows 10 1607 on; looked up at run time
// so older systems only lose the debugger's view of the name.
SetThreadDescriptionFunction set_thread_description() {
    static const auto function = [] {
        const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        FARPROC found = kernel != nullptr ? ::GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void*>(found));
    }();
    return function;
}

}  // namespace

void name_current_thread(std::string_view case_name) {
    full_thread_name = std::string(case_name);
    // Windows takes the whole name; a refusal only costs the debugger's view.
    if (const auto function = set_thread_description())
        (void)function(::GetCurrentThread(), widen(case_name).c_str());
}

std::string current_thread_name() {
    if (full_thread_name) return *full_thread_name;
    return ::GetCurrentThreadId() == main_thread_id ? "main" : "<unnamed>";
}

long current_os_thread_id() { return static_cast<long>(::GetCurrentThreadId()); }

}  // namespace harness::engine
