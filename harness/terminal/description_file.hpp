#pragma once
// Reading a terminal description: a file the harness did not make, named by
// the user's environment, so it may be anything the file system can hold.

#include <cstddef>
#include <filesystem>
#include <string>

#include "harness/core/error.hpp"

namespace harness::terminal {

// The whole content of `path` when it is a regular file (links followed) of
// at most `limit` bytes. Anything else (a FIFO, a device, a directory) is
// refused before a byte is read, and nothing on the way can wait for a
// writer or for input: a FIFO or a link to the harness's own standard input
// would otherwise hold the run for ever. Errors carry the path.
Result<std::string> read_description_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace harness::terminal
