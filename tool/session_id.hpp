#pragma once
// Which session a hook runs for.

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The session id: `env_value` (VESK_SESSION_ID) when non-empty, else the string "session_id"
// of the JSON object in `payload`. Empty when neither gives one; an invalid payload only
// means the payload gives none.
std::optional<std::string> resolve_session_id(const char* env_value, std::string_view payload);

}  // namespace vesk
