#include "harness/engine/thread_identity.hpp"

#include <windows.h>

#include <memory>
#include <string>

#include "harness/core/wide.hpp"

namespace harness::engine {

namespace {

// The full name lives in a fiber-local slot whose callback frees it when the
// thread ends. Not a thread_local std::string: MinGW's emulated thread-local
// storage can free a thread's storage before such destructors run, which
// corrupts the heap at thread exit.
void free_name(void* name) { delete static_cast<std::string*>(name); }

DWORD name_slot() {
    static const DWORD slot = ::FlsAlloc(free_name);
    return slot;
}

std::string* full_thread_name() {
    const DWORD slot = name_slot();
    return slot == FLS_OUT_OF_INDEXES ? nullptr : static_cast<std::string*>(::FlsGetValue(slot));
}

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
    if (const DWORD slot = name_slot(); slot != FLS_OUT_OF_INDEXES) {
        std::unique_ptr<std::string> previous(full_thread_name());
        auto name = std::make_unique<std::string>(case_name);
        if (::FlsSetValue(slot, name.get())) {
            name.release();
        } else {
            previous.release();  // still in the slot
        }
    }
    // Windows takes the whole name; a refusal only costs the debugger's view.
    if (const auto function = set_thread_description())
        (void)function(::GetCurrentThread(), widen(case_name).c_str());
}

std::string current_thread_name() {
    if (const std::string* name = full_thread_name()) return *name;
    return ::GetCurrentThreadId() == main_thread_id ? "main" : "<unnamed>";
}

long current_os_thread_id() { return static_cast<long>(::GetCurrentThreadId()); }

}  // namespace harness::engine
