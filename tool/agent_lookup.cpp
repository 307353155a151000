#include "tool/agent_lookup.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "tool/ids.hpp"
#include "tool/info_record.hpp"
#include "tool/layout.hpp"
#include "tool/limits.hpp"
#include "tool/note.hpp"
#include "tool/session_cache.hpp"

namespace vesk {

namespace {

// The first perch, in name order, whose info.json names the session. The directory name is
// the agent id: it is where the agent's sentinels and spool live, whatever the record says.
// Links and other entries that are not real directories are never perches.
// Most perches belong to other sessions; a single read of each record rules them out, and only
// the few that may name the session are read in full and parsed.
Result<std::optional<std::string>> scan_perches(OpenDirectory& veskery, std::string_view session_id) {
    auto names = veskery.list_plain_directories();
    if (!names) return std::unexpected(names.error());
    std::erase_if(*names, [](const std::string& name) { return !is_plain_id(name); });
    std::sort(names->begin(), names->end());
    const auto names_session = [&](std::size_t index, std::optional<std::string_view> record) {
        // A peek that fills the limit may have cut the record short: read in full (which names
        // a record over the limit) rather than judge the start alone.
        if (record && record->size() < max_info_bytes && !may_name_session(*record, session_id)) return false;
        return match_info_record(veskery, (*names)[index], session_id, /*report=*/true) == InfoMatch::names_session;
    };
    const std::size_t found = veskery.peek_each(*names, info_file, max_info_bytes, names_session);
    if (found == names->size()) return std::optional<std::string>();
    return std::optional<std::string>(std::move((*names)[found]));
}

bool cached_entry_holds(const OpenDirectory& veskery, const std::string& session_id, const std::string& agent) {
    if (!is_plain_id(agent)) {
        note("ignoring session cache entry for '" + session_id + "': '" + printable_id(agent) +
             "' is not a plain agent id");
        return false;
    }
    // The record is read without following a link, so a perch that is a link never holds.
    return match_info_record(veskery, agent, session_id, /*report=*/false) == InfoMatch::names_session;
}

}  // namespace

Result<std::string> find_agent(OpenDirectory& veskery, const std::string& session_id) {
    SessionCache cache;
    if (auto loaded = load_session_cache(veskery)) {
        cache = std::move(*loaded);
    } else {
        note(loaded.error().describe() + "; rebuilding it");
    }

    const auto cached = cache.find(session_id);
    if (cached != cache.end() && cached_entry_holds(veskery, session_id, cached->second)) return cached->second;

    auto found = scan_perches(veskery, session_id);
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
        if (auto stored = store_session_cache(veskery, cache); !stored) note(stored.error().describe());
    }

    if (!*found) {
        return std::unexpected(Error::plain("no perch names session '" + printable_id(session_id) + "'", veskery.path()));
    }
    return std::move(**found);
}

}  // namespace vesk
