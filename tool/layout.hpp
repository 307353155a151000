#pragma once
// Where the tool keeps its files: the tool home, the perches under it and the
// names of the files inside a perch.

#include <filesystem>
#include <string_view>

#include "tool/error.hpp"
#include "tool/files.hpp"

namespace vesk {

inline constexpr std::string_view veskery_dir_name = "veskery";
inline constexpr std::string_view session_cache_file = ".session-cache";
inline constexpr std::string_view info_file = "info.json";
inline constexpr std::string_view spool_file = "spool.db";
inline constexpr std::string_view has_messages_sentinel = ".has-messages";
inline constexpr std::string_view idle_ready_sentinel = ".idle-ready";

// The tool home: RYX_HOME when set and non-empty, else $HOME/.ryx, else $USERPROFILE/.ryx.
// Fails when none of the three is set.
Result<std::filesystem::path> tool_home();

// home / veskery, the directory that holds the perches and the session cache, held open. Links
// on the way to `home` are followed (that path is the user's); `veskery` itself is refused
// when it is a link.
Result<OpenDirectory> open_veskery(const std::filesystem::path& home);

}  // namespace vesk
