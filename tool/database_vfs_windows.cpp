#include "tool/database_vfs.hpp"

namespace vesk {

// Windows paths are handed to SQLite as they are; its default layer serves.
Result<const char*> spool_vfs_name() { return nullptr; }

}  // namespace vesk
