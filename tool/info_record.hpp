#pragma once
// A perch's registration record, info.json: the only thing the tool reads
// from it is the session it names.

#include <filesystem>
#include <string_view>

namespace vesk {

enum class InfoMatch { names_session, other_session, unusable };

// Whether perch/info.json is a JSON object whose "session_id" is `session_id`. A record that
// cannot name the session (its bytes hold no escape and not the id itself) is rejected
// without being parsed, which keeps a scan of many perches cheap. When `report` is set, an
// unreadable or malformed record that might name the session is noted.
InfoMatch match_info_record(const std::filesystem::path& perch, std::string_view session_id, bool report);

}  // namespace vesk
