#include "tool/agent_lookup.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "tool/files.hpp"
#include "tool/ids.hpp"
#include "tool/info_record.hpp"
#include "tool/layout.hpp"
#include "tool/limits.hpp"
#include "tool/note.hpp"
#include "tool/session_cache.hpp"

namespace vesk {

namespace {

bool is_real_perch(const std::filesystem::path& perch) {
    auto kind = entry_kind(perch);
    return kind && *kind == EntryKind::directory;
}

// The first perch, in name order, whose info.json names the session. The directory name is
// the agent id: it is where the agent's sentinels and spool live, whatever the record says.
// Links and other entries that are not real directories are never perches.
// Most perches belong to other sessions; a single read of each record rules them out, and only
// the few that may name the session are read in full and parsed.
Result<std::optional<std::string>> scan_perches(const std::filesystem::path& home, std::string_view session_id) {
    auto names = list_plain_directories(veskery_dir(home));
    if (!names) return std::unexpected(names.error());
    auto veskery = OpenDirectory::open(veskery_dir(home));
    if (!veskery) return std::unexpected(veskery.error());
    std::sort(names->begin(), names->end());
    std::string relative;
    for (auto& name : *names) {
        if (!is_plain_id(name)) continue;
        relative.assign(name).append("/").append(info_file);
        const auto record = veskery->peek(relative, max_info_bytes);
        if (record && !may_name_session(*record, session_id)) continue;
        if (match_info_record(perch_dir(home, name), session_id, /*report=*/true) == InfoMatch::names_session) {
            return std::optional<std::string>(std::move(name));
        }
    }
    return std::optional<std::string>();
}

bool cached_entry_holds(const std::filesystem::path& home, const std::string& session_id, const std::string& agent) {
    if (!is_plain_id(agent)) {
        note("ignoring session cache entry for '" + session_id + "': '" + printable_id(agent) +
             "' is not a plain agent id");
        return false;
    }
    const auto perch = perch_dir(home, agent);
    return is_real_perch(perch) &&
           match_info_record(perch, session_id, /*report=*/false) == InfoMatch::names_session;
}

}  // namespace

Result<std::string> find_agent(const std::filesystem::path& home, const std::string& session_id) {
    const auto cache_file = veskery_dir(home) / session_cache_file;

    SessionCache cache;
    if (auto loaded = load_session_cache(cache_file)) {
        cache = std::move(*loaded);
    } else {
        note(loaded.error().describe() + "; rebuilding it");
    }

    const auto cached = cache.find(session_id);
    if (cached != cache.end() && cached_entry_holds(home, session_id, cached->second)) return cached->second;

    auto found = scan_perches(home, session_id);
    if (!found) return std::unexpected(found.error());

    // Keep the cache truthful: record the answer, or forget an entry that no longer holds.
    bool changed = false;
    if (*found) {
        changed = cached == cache.end() || cached->second != **found;
        cache[session_id] = **found;
    } else if (cached != cache.end()) {
        cache.erase(cached);
        changed = true;
    }
    if (changed) {
        if (auto stored = store_session_cache(cache_file, cache); !stored) note(stored.error().describe());
    }

    if (!*found) {
        return std::unexpected(Error::plain("no perch names session '" + printable_id(session_id) + "'",
                                            veskery_dir(home)));
    }
    return std::move(**found);
}

}  // namespace vesk
