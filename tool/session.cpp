#include "tool/session.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool/files.hpp"
#include "tool/layout.hpp"
#include "tool/session_cache.hpp"

namespace vesk {

namespace {

enum class InfoState { names_session, other_session, unusable };

// Reads perch/info.json; `report` decides whether an unreadable or malformed record is worth a
// note (during a scan it is; when checking a cache entry a missing perch is just stale).
InfoState read_info(const std::filesystem::path& perch, std::string_view session_id, bool report) {
    const auto file = perch / kInfoFile;
    auto text = read_file(file);
    if (!text) {
        if (report) note("skipping perch: " + text.error().describe());
        return InfoState::unusable;
    }
    const auto info = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!info.is_object()) {
        if (report) note("skipping perch: " + file.string() + " is not a JSON object");
        return InfoState::unusable;
    }
    const auto found = info.find("session_id");
    if (found == info.end() || !found->is_string()) return InfoState::other_session;
    return found->get_ref<const std::string&>() == session_id ? InfoState::names_session : InfoState::other_session;
}

// The perch directories under veskery, sorted by name so that a lookup is repeatable.
Result<std::vector<std::string>> list_perches(const std::filesystem::path& veskery) {
    std::error_code ec;
    std::filesystem::directory_iterator entries(veskery, ec);
    if (ec) return std::unexpected(Error::from_errno(ec.value(), "cannot list the perches in", veskery));
    std::vector<std::string> names;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
        if (directory_exists(entries->path())) names.push_back(entries->path().filename().string());
    }
    if (ec) return std::unexpected(Error::from_errno(ec.value(), "cannot list the perches in", veskery));
    std::sort(names.begin(), names.end());
    return names;
}

// The first perch whose info.json names the session. The directory name is the agent id: it
// is where the agent's sentinels and spool live, whatever the record says.
Result<std::optional<std::string>> scan_perches(const std::filesystem::path& home, std::string_view session_id) {
    auto names = list_perches(veskery_dir(home));
    if (!names) return std::unexpected(names.error());
    for (const auto& name : *names) {
        const auto perch = perch_dir(home, name);
        if (read_info(perch, session_id, /*report=*/true) != InfoState::names_session) continue;
        return std::optional<std::string>(name);
    }
    return std::optional<std::string>();
}

}  // namespace

std::optional<std::string> resolve_session_id(const char* env_value, std::string_view payload) {
    if (env_value != nullptr && *env_value != '\0') return std::string(env_value);
    const auto parsed = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::nullopt;
    const auto found = parsed.find("session_id");
    if (found == parsed.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

bool perch_names_session(const std::filesystem::path& perch, std::string_view session_id) {
    return read_info(perch, session_id, /*report=*/false) == InfoState::names_session;
}

Result<std::string> find_agent(const std::filesystem::path& home, const std::string& session_id) {
    const auto cache_file = veskery_dir(home) / kSessionCacheFile;

    SessionCache cache;
    if (auto loaded = load_session_cache(cache_file)) {
        cache = std::move(*loaded);
    } else {
        note(loaded.error().describe() + "; rebuilding it");
    }

    const auto cached = cache.find(session_id);
    if (cached != cache.end()) {
        const std::string& agent = cached->second;
        if (!is_safe_agent_id(agent)) {
            note("ignoring session cache entry for '" + session_id + "': '" + agent +
                 "' is not a plain agent id");
        } else if (perch_names_session(perch_dir(home, agent), session_id)) {
            return agent;
        }
    }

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
        return std::unexpected(
            Error::plain("no perch names session '" + session_id + "'", veskery_dir(home)));
    }
    return std::move(**found);
}

}  // namespace vesk
