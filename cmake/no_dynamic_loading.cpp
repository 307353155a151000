// Linked into the fully static programs (the harness and the reference tool),
// together with the linker's --wrap for the four names below
// (cmake/lean_program.cmake).
//
// Debian's static SQLite keeps its extension loader: the unix VFS calls
// dlopen, dlsym, dlclose and dlerror even though nothing here ever loads an
// extension (sqlite3_load_extension is off by default and never called). In a
// static program those calls would go to glibc's static dlopen, which works
// only where the very glibc it was linked against is installed, and the linker
// warns about exactly that on every build. Wrapped, SQLite's calls land here
// instead and nothing calls the static loader; a load attempted all the same
// fails and says why, through the dlerror text SQLite passes on.

#include <dlfcn.h>

namespace {

thread_local const char* pending_error = nullptr;

void* refuse() noexcept {
    pending_error = "dynamic loading is not available: this program is linked statically";
    return nullptr;
}

}  // namespace

extern "C" {

void* __wrap_dlopen(const char*, int) noexcept { return refuse(); }

void* __wrap_dlsym(void*, const char*) noexcept { return refuse(); }

int __wrap_dlclose(void*) noexcept {
    refuse();
    return -1;
}

char* __wrap_dlerror() noexcept {
    // As dlerror: each error is reported once; the next call returns null.
    const char* error = pending_error;
    pending_error = nullptr;
    return const_cast<char*>(error);
}

}  // extern "C"
