#pragma once
// The POSIX file layer (open_directory_posix.cpp) is one implementation over three steps that
// each system takes its own way: files_linux.cpp with openat2, close_range and /proc/self/fd,
// files_posix.cpp with what every POSIX system shares. The generic steps are declared here as
// well, so the Linux file falls back on exactly them where its own way is missing.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tool/error.hpp"
#include "tool/files.hpp"

namespace vesk::file_steps {

// --- Taken per system (files_linux.cpp or files_posix.cpp) ---

// Opens `relative` (components joined by '/') under the directory `dir_fd` with `flags`
// (O_NOFOLLOW and O_CLOEXEC are added) without following a link at any component. A link met
// on the way fails with ELOOP, whatever the system answers for it.
int open_beneath(int dir_fd, const std::string& relative, int flags);

// Closes every descriptor in `fds`, which is sorted and holds only the caller's own.
void close_all(const std::vector<int>& fds);

// Where SQLite opens `name` inside the directory `dir_fd` (see OpenDirectory::database_location).
Result<DatabaseLocation> database_location(int dir_fd, std::string_view name, const std::filesystem::path& shown);

// --- The generic steps (open_directory_posix.cpp) ---

// open_beneath one component at a time: each directory opened with O_NOFOLLOW|O_DIRECTORY
// relative to the one before. Every component is checked by the open that uses it, so no
// link is followed and nothing is left between a check and a use.
int open_stepwise(int dir_fd, const std::string& relative, int flags);

// Makes `dir_fd` the working directory and hands SQLite the bare `name`: the kernel resolves it,
// and the journal, write-ahead log and shared-memory file beside it, against the directory
// held, as an openat would. Fails while another such location lives.
Result<DatabaseLocation> enter_for_database(int dir_fd, std::string_view name, const std::filesystem::path& shown);

}  // namespace vesk::file_steps
