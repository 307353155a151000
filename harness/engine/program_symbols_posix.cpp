#include "harness/engine/program_symbols.hpp"

#include <dlfcn.h>

namespace harness::engine {

// What the dynamic linker knows: the names a loaded module exports. That
// covers the functions of the executable where it exports them (macOS does
// for every external symbol), not functions of internal linkage, and nothing
// in a statically linked program. Reading the executable's own symbol table
// needs to know its file format and how to find the running file, which
// differ between systems (ELF, Mach-O; /proc, sysctl, the loader's path).
std::string program_function_name(const void* address) {
    Dl_info info{};
    // A return address points just past its call, which may be the last
    // instruction of the function; one byte back lies inside the call.
    const auto* inside = static_cast<const char*>(address) - 1;
    if (::dladdr(inside, &info) == 0 || info.dli_sname == nullptr || info.dli_saddr == nullptr)
        return {};
    return info.dli_sname;
}

bool program_symbols_name_local_functions() { return false; }

}  // namespace harness::engine
