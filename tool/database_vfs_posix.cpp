#include "tool/database_vfs.hpp"

#include <sqlite3.h>

#include <cstring>

namespace vesk {

namespace {

constexpr const char* vfs_name = "vesk-held-directory";

int full_pathname_as_given(sqlite3_vfs*, const char* name, int out_size, char* out) {
    const std::size_t length = std::strlen(name);
    if (length >= static_cast<std::size_t>(out_size)) return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

}  // namespace

Result<const char*> spool_vfs_name() {
    // A copy of the default layer keeps its private data, which its other methods rely on.
    static const int registered = [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        if (base == nullptr) return SQLITE_ERROR;
        static sqlite3_vfs vfs = *base;
        vfs.zName = vfs_name;
        vfs.pNext = nullptr;
        vfs.xFullPathname = full_pathname_as_given;
        return sqlite3_vfs_register(&vfs, /*makeDflt=*/0);
    }();
    // SQLite's default layer would reach the spool by its resolved name instead: refused.
    if (registered != SQLITE_OK) {
        return std::unexpected(Error::from_sqlite(registered, sqlite3_errstr(registered),
                                                  "cannot register the spool's file layer"));
    }
    return vfs_name;
}

}  // namespace vesk
