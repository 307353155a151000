/*
 * Turns spool messages into the line printed for the host, through two nested encodings. Sender
 * and body are XML-escaped one by one, the elements are joined into one string, and the JSON
 * writer then encodes that string as a single value. Markup inside a message therefore stays text
 * at both levels.
 */
#include "tool/hook_output.hpp"

#include <nlohmann/json.hpp>

namespace vesk {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

bool is_xml_forbidden_control(unsigned char byte) {
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

// U+FFFE and U+FFFF are not XML characters either; in UTF-8 they are EF BF BE and EF BF BF.
bool is_xml_noncharacter(std::string_view text, std::size_t at) {
    // substr shortens itself near the end of the text, but the index does not, so the length test
    // must come before text[at + 2]. A cut-off EF BF is no match and is copied as it stands.
    return text.substr(at, 2) == "\xEF\xBF" && at + 2 < text.size() &&
           (text[at + 2] == '\xBE' || text[at + 2] == '\xBF');
}

}  // namespace

std::string xml_escape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        case '\r': escaped += "&#13;"; break;
        default:
            // Where char is signed, bytes from 0x80 up are negative; without the cast they would
            // pass as below 0x20 and every non-ASCII character would be destroyed.
            if (is_xml_forbidden_control(static_cast<unsigned char>(c))) {
                escaped += replacement_character;
            } else if (is_xml_noncharacter(text, at)) {
                escaped += replacement_character;
                // One replacement stands for three bytes: with EF BF BE at 5, this moves to 7 and
                // the loop's own step to 8.
                at += 2;
            } else {
                escaped += c;
            }
            break;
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
    // An indent of -1 keeps the output on one line, and line feeds in the XML are escaped, so the
    // only raw one is that appended here. The default error handler would throw on broken UTF-8.
    return output.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace vesk
