#pragma once
// What hook-check prints for the host: the waiting messages as a vesk_messages
// element inside a UserPromptSubmit hookSpecificOutput JSON object.

#include <string>
#include <string_view>
#include <vector>

#include "tool/spool.hpp"

namespace vesk {

// `text` as XML character data that is safe in element content and in a double-quoted
// attribute: the five special characters become entities, a carriage return becomes &#13; (a
// parser would otherwise turn it into a line feed), and every character XML does not allow
// (other control characters, U+FFFE, U+FFFF) becomes U+FFFD. Broken UTF-8 is left for the
// JSON writer, which replaces it.
std::string xml_escape(std::string_view text);

// "<vesk_messages>\n" + one "<message from=\"SENDER\">BODY</message>\n" per message +
// "</vesk_messages>", sender and body XML-escaped.
std::string render_vesk_messages(const std::vector<SpoolMessage>& messages);

// One line of compact JSON followed by a line feed:
// {"hookSpecificOutput":{"hookEventName":"UserPromptSubmit","additionalContext":"<vesk_messages>..."}}
// Bytes that are not valid UTF-8 come out as U+FFFD, so the line is always valid JSON.
std::string render_hook_check_output(const std::vector<SpoolMessage>& messages);

}  // namespace vesk
