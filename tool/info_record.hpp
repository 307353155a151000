#pragma once
// A perch's registration record, info.json: the only thing the tool reads
// from it is the session it names.

#include <string_view>

#include "tool/files.hpp"

namespace vesk {

// False when a record's bytes cannot name `session_id`: without a backslash a JSON text writes
// every string literally, so a record naming the session must hold the id's bytes.
bool may_name_session(std::string_view record, std::string_view session_id);

enum class InfoMatch { names_session, other_session, unusable };

// Whether veskery/agent/info.json is a JSON object whose "session_id" is `session_id`. A record that
// cannot name the session (its bytes hold no escape and not the id itself) is rejected
// without being parsed, which keeps a scan of many perches cheap. When `report` is set, an
// unreadable or malformed record that might name the session is noted. A perch or record that
// is a link is unusable.
InfoMatch match_info_record(const OpenDirectory& veskery, std::string_view agent, std::string_view session_id,
                            bool report);

}  // namespace vesk
