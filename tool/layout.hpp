#pragma once
// Where the tool keeps its files: the tool home, the perches under it and the
// names of the files inside a perch.

#include <filesystem>
#include <string_view>

#include "tool/error.hpp"

namespace vesk {

inline constexpr std::string_view kVeskeryDir = "veskery";
inline constexpr std::string_view kSessionCacheFile = ".session-cache";
inline constexpr std::string_view kInfoFile = "info.json";
inline constexpr std::string_view kSpoolFile = "spool.db";
inline constexpr std::string_view kHasMessagesSentinel = ".has-messages";
inline constexpr std::string_view kIdleReadySentinel = ".idle-ready";

// The tool home: RYX_HOME when set and non-empty, else $HOME/.ryx, else $USERPROFILE/.ryx.
// Fails when none of the three is set.
Result<std::filesystem::path> tool_home();

// True when `agent_id` can name a perch: exactly one plain path component (non-empty, no '/',
// no NUL, not "." or ".."). Anything else could step outside the veskery directory.
bool is_safe_agent_id(std::string_view agent_id);

// home / veskery: the directory that holds the perches and the session cache.
std::filesystem::path veskery_dir(const std::filesystem::path& home);

// home / veskery / agent_id. The caller has checked `is_safe_agent_id`.
std::filesystem::path perch_dir(const std::filesystem::path& home, std::string_view agent_id);

}  // namespace vesk
