#pragma once
// Which session a hook runs for, and which agent's perch belongs to it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tool/error.hpp"

namespace vesk {

// The session id: `env_value` (VESK_SESSION_ID) when non-empty, else the string "session_id"
// of the JSON object in `payload`. Empty when neither gives one; an invalid payload only
// means the payload gives none.
std::optional<std::string> resolve_session_id(const char* env_value, std::string_view payload);

// True when perch/info.json is a JSON object whose "session_id" is `session_id`.
bool perch_names_session(const std::filesystem::path& perch, std::string_view session_id);

// The agent whose perch names `session_id`. Tries the session cache first; on a miss, an
// unsafe entry or a stale one (perch gone, or its info.json names another session) it scans
// the perches' info.json and records the answer in the cache. Fails when no perch names the
// session. Problems that do not stop the lookup (a broken cache, an unreadable info.json, a
// cache that cannot be written) are noted on standard error.
Result<std::string> find_agent(const std::filesystem::path& home, const std::string& session_id);

}  // namespace vesk
