/*
 * Picks the session id; a non-empty environment value wins outright, and the payload is then not
 * even parsed.
 */
#include "tool/session_id.hpp"

#include "tool/json_text.hpp"

namespace vesk {

std::optional<std::string> resolve_session_id(const char* env_value, std::string_view payload) {
    if (env_value != nullptr && *env_value != '\0') return std::string(env_value);
    const auto parsed = parse_json_text(payload);
    if (!parsed.is_object()) return std::nullopt;
    const auto found = parsed.find("session_id");
    // An empty id in the payload counts as none.
    if (found == parsed.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace vesk
