#include "tool/hook_output.hpp"

#include <nlohmann/json.hpp>

namespace vesk {

std::string xml_escape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string render_vesk_messages(const std::vector<SpoolMessage>& messages) {
    std::string xml = "<vesk_messages>\n";
    for (const auto& message : messages) {
        xml += "<message from=\"";
        xml += xml_escape(message.from_id);
        xml += "\">";
        xml += xml_escape(message.body);
        xml += "</message>\n";
    }
    xml += "</vesk_messages>";
    return xml;
}

std::string render_hook_check_output(const std::vector<SpoolMessage>& messages) {
    nlohmann::ordered_json output = {
        {"hookSpecificOutput",
         {{"hookEventName", "UserPromptSubmit"}, {"additionalContext", render_vesk_messages(messages)}}},
    };
    return output.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace vesk
