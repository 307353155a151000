#include "tool/session_cache.hpp"

#include <cerrno>

#include <nlohmann/json.hpp>

#include "tool/files.hpp"
#include "tool/limits.hpp"
#include "tool/note.hpp"

namespace vesk {

Result<SessionCache> load_session_cache(const std::filesystem::path& file) {
    auto text = read_regular_file(file, max_session_cache_bytes);
    if (!text) {
        if (text.error().is_os(ENOENT)) return SessionCache{};
        return std::unexpected(text.error());
    }
    const auto parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::unexpected(Error::plain("the session cache is not a JSON object", file));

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

Result<void> store_session_cache(const std::filesystem::path& file, const SessionCache& cache) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [session, agent] : cache) object[session] = agent;
    const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return replace_file(file, text);
}

}  // namespace vesk
