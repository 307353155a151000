#pragma once
// Whole-file reads and writes and the empty marker files of a perch.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tool/error.hpp"

namespace vesk {

// The whole content of a regular file (or whatever `open` follows to).
Result<std::string> read_file(const std::filesystem::path& path);

// Everything on standard input up to its end; a closed or missing stdin reads as empty.
Result<std::string> read_standard_input();

// Writes all of `bytes` to standard output and flushes; fails when any byte was not written.
Result<void> write_standard_output(std::string_view bytes);

// Creates `path` as an empty file, truncating an existing file.
Result<void> touch_file(const std::filesystem::path& path);

// Removes a file (or empty directory) at `path`; true when something was removed, false when
// nothing was there.
Result<bool> remove_entry(const std::filesystem::path& path);

// Replaces `path` with `content` as one step for readers: writes a temporary file in the same
// directory, then renames it over `path`. The temporary file is removed on failure.
Result<void> replace_file(const std::filesystem::path& path, std::string_view content);

// True when `path` names a directory (symbolic links followed); any error counts as false.
bool directory_exists(const std::filesystem::path& path);

// The platform's start-up: POSIX ignores SIGPIPE (a host that stops reading must not kill a
// hook); Windows switches the standard streams to binary so "\n" stays one byte.
void prepare_standard_streams();

// The command-line arguments as UTF-8 (on Windows argv is in the ANSI code page; the wide
// command line is converted instead).
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace vesk
