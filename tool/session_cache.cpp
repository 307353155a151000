/*
 * Turns the session-to-agent map into one line of JSON inside the opened directory, and back. A
 * load parses the whole file and a store writes the whole map, so one entry is changed by loading,
 * editing the map and storing it again.
 */
#include "tool/session_cache.hpp"

#include <cerrno>

#include <nlohmann/json.hpp>

#include "tool/json_text.hpp"
#include "tool/layout.hpp"
#include "tool/limits.hpp"
#include "tool/note.hpp"

namespace vesk {

Result<SessionCache> load_session_cache(const OpenDirectory& veskery) {
    auto text = veskery.read_regular_file(session_cache_file, max_session_cache_bytes);
    if (!text) {
        // Only ENOENT counts as an empty cache; other read errors go to the caller.
        if (text.error().is_os(ENOENT)) return SessionCache{};
        return std::unexpected(text.error());
    }
    const auto parsed = parse_json_text(*text);
    if (!parsed.is_object()) {
        return std::unexpected(Error::plain("the session cache is not a JSON object", veskery.path_of(session_cache_file)));
    }

    SessionCache cache;
    for (const auto& [session, agent] : parsed.items()) {
        if (agent.is_string()) {
            cache.emplace(session, agent.get<std::string>());
        } else {
            note("ignoring session cache entry '" + session + "': its agent is not a string");
        }
    }
    return cache;
}

Result<void> store_session_cache(const OpenDirectory& veskery, const SessionCache& cache) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [session, agent] : cache) object[session] = agent;
    // The replace handler keeps dump from throwing on a string that is not valid UTF-8.
    const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return veskery.replace_file(session_cache_file, text);
}

}  // namespace vesk
