#pragma once
// The SQLite file layer the spool is opened with.

#include "tool/error.hpp"

namespace vesk {

// The name of the SQLite file layer to open a path from `OpenDirectory::database_location`
// with, or nullptr for SQLite's default. Fails when the layer cannot be registered.
//
// POSIX: SQLite's own layer makes every database path absolute and resolves its symbolic links
// before it opens the file: /proc/self/fd/N would lead to the spool by its name again (and fail
// on a name longer than 512 bytes), and a bare name would be joined to the working directory's
// name. This layer is SQLite's own with that one step left out: the path is taken as it stands,
// and the kernel resolves it through the held directory (or against the working directory,
// which is then that directory). SQLite opens the database, its journal, write-ahead log and
// shared-memory file with O_NOFOLLOW, so a link at any of them is refused.
Result<const char*> spool_vfs_name();

}  // namespace vesk
