#pragma once
// Which agent's perch belongs to a session.

#include <string>

#include "tool/error.hpp"
#include "tool/files.hpp"

namespace vesk {

// The agent whose perch names `session_id`. Tries the session cache first; on a miss, an
// unsafe entry or a stale one (perch gone, a link or not a directory, or its info.json names
// another session) it scans the perches' info.json in name order and records the answer in
// the cache. Fails when no perch names the session. Problems that do not stop the lookup (a
// broken cache, an unreadable info.json, a cache that cannot be written) are noted.
Result<std::string> find_agent(OpenDirectory& veskery, const std::string& session_id);

}  // namespace vesk
