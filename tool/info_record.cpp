/*
 * Decides whether one perch's info.json names a given session, cheapest test first: a size-limited
 * read, then a byte search, and a JSON parse just for a record that passes both.
 */
#include "tool/info_record.hpp"

#include <cerrno>

#include "tool/json_text.hpp"
#include "tool/layout.hpp"
#include "tool/limits.hpp"
#include "tool/note.hpp"

namespace vesk {

bool may_name_session(std::string_view record, std::string_view session_id) {
    return record.find('\\') != std::string_view::npos || record.find(session_id) != std::string_view::npos;
}

InfoMatch match_info_record(const OpenDirectory& veskery, std::string_view agent, std::string_view session_id,
                            bool report) {
    const std::string file = std::string(agent) + "/" + std::string(info_file);
    auto text = veskery.read_regular_file(file, max_info_bytes);
    if (!text) {
        // A perch without the file is passed over silently, even when `report` is set.
        if (report && !text.error().is_os(ENOENT)) note("skipping perch: " + text.error().describe());
        return InfoMatch::unusable;
    }
    if (!may_name_session(*text, session_id)) return InfoMatch::other_session;
    const auto info = parse_json_text(*text);
    // A discarded parse result is not an object either, so broken JSON also ends here.
    if (!info.is_object()) {
        if (report) note("skipping perch: " + veskery.path_of(file).string() + " is not a JSON object");
        return InfoMatch::unusable;
    }
    const auto found = info.find("session_id");
    if (found == info.end() || !found->is_string()) return InfoMatch::other_session;
    return found->get_ref<const std::string&>() == session_id ? InfoMatch::names_session : InfoMatch::other_session;
}

}  // namespace vesk
