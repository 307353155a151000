#pragma once
// Compiled terminfo descriptions: finding one by terminal name and reading its
// capabilities, without any terminal library.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness/core/error.hpp"
#include "harness/core/run_options.hpp"

namespace harness::terminal {

// Positions of the capabilities the colour code needs, in the standard
// capability order every compiled description uses.
inline constexpr std::size_t terminfo_num_colors = 13;   // "colors"
inline constexpr std::size_t terminfo_str_sgr0 = 39;     // "sgr0"
inline constexpr std::size_t terminfo_str_setaf = 359;   // "setaf"
inline constexpr std::size_t terminfo_str_setab = 360;   // "setab"

// The standard part of one description; user-defined (extended) capabilities
// are not kept.
struct TerminfoDescription {
    std::string names;                            // "xterm|xterm terminal emulator ..."
    std::vector<bool> booleans;
    std::vector<int> numbers;                     // negative: absent or cancelled
    std::vector<std::optional<std::string>> strings;

    // The value at `index`, or nullopt when absent, cancelled or past the end.
    std::optional<int> number(std::size_t index) const;
    std::optional<std::string_view> string(std::size_t index) const;
};

// Parses a compiled description in either on-disk format: the legacy one
// (magic 0432, 16-bit numbers) or the extended-number one (magic 01036,
// 32-bit numbers). Malformed input gives an invalid_data error.
Result<TerminfoDescription> parse_terminfo(std::string_view bytes);

// Reads and parses one file; errors carry the path. Only a regular file is
// read (see read_description_file), so a lookup never waits.
Result<TerminfoDescription> read_terminfo_file(const std::filesystem::path& path);

// The directories searched for descriptions, in order: TERMINFO, each
// non-empty entry of TERMINFO_DIRS, $HOME/.terminfo, then the system places.
std::vector<std::filesystem::path> terminfo_search_dirs(const EnvLookup& env);

// The first description for `name` in `dirs`, trying "<c>/<name>" and then
// "<hex of c>/<name>" in each directory, c being the name's first character.
// A file that cannot be read or parsed is passed over like a missing one, so
// a broken entry early in the search does not hide a good one later. Names
// that are empty or contain "/" are never looked up.
std::optional<TerminfoDescription> find_terminfo(std::string_view name,
                                                 std::span<const std::filesystem::path> dirs);

}  // namespace harness::terminal
