#pragma once
// The SQLite file layer the spool is opened with.

#include "tool/error.hpp"

namespace vesk {

// The name of the SQLite file layer to open a database path from
// `OpenDirectory::database_path` with, or nullptr for SQLite's default. Fails when the layer
// cannot be registered.
//
// POSIX: SQLite's own layer resolves every symbolic link in a database path before it opens
// the file, /proc/self/fd/N included, and so would reach the spool by its name again (and fail
// on a name longer than 512 bytes). This layer is SQLite's own with that one step left out: the
// path is taken as it stands, and the kernel follows the held directory. SQLite then opens the
// database, its journal, write-ahead log and shared-memory file with O_NOFOLLOW, so a link at
// any of them is refused.
Result<const char*> spool_vfs_name();

}  // namespace vesk
