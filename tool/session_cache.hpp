#pragma once
// The session cache: which agent a host session belongs to, kept in
// veskery/.session-cache as one compact JSON object {"<session>":"<agent>",...}.

#include <filesystem>
#include <map>
#include <string>

#include "tool/error.hpp"
#include "tool/files.hpp"

namespace vesk {

using SessionCache = std::map<std::string, std::string>;

// Reads the cache. A missing file is an empty cache; a file that is not a JSON object, or
// not a regular file at all, is an error. Members whose value is not a string are left out
// (with a note).
Result<SessionCache> load_session_cache(const OpenDirectory& veskery);

// Writes the whole cache to a new file renamed into place, so a reader never sees half a file
// and a link planted at the cache's name is replaced, not written through. Always valid
// UTF-8: bytes that are not are written as U+FFFD.
Result<void> store_session_cache(const OpenDirectory& veskery, const SessionCache& cache);

}  // namespace vesk
