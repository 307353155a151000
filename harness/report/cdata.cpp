/*
 * Makes text fit for an XML document kept on one line. xml_output_text decodes raw bytes and
 * replaces characters XML forbids; xml_attribute starts from its result and escapes what a quoted
 * value cannot hold as is. cdata_wrap stands apart and does no such filtering, so captured output
 * has to pass through xml_output_text first.
 */
#include "harness/report/cdata.hpp"

#include "harness/core/utf8.hpp"

namespace harness::report {
namespace {

// Scanning resumes after each match, so inserted text is not searched again. `from` must not be
// empty, since an empty match would never advance `pos`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const auto hit = text.find(from, pos);
        if (hit == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
}

}  // namespace

std::string cdata_wrap(std::string_view text) {
    // The steps run one after another over the whole text; their order
    // matters (the third step's output must not be split by the first).
    std::string wrapped = replace_all(text, "]]>", "]]]]><![CDATA[>");
    wrapped = replace_all(wrapped, "<?", "<]]><![CDATA[?");
    wrapped = replace_all(wrapped, "\n", "]]>&#xA;<![CDATA[");
    // Two line feeds in a row leave an empty section between them: "a\n\nb" ends up with
    // "&#xA;&#xA;" between the sections of a and b.
    wrapped = replace_all(wrapped, "<![CDATA[]]>", "");
    return "<![CDATA[" + wrapped + "]]>";
}

std::string xml_output_text(std::string_view captured) {
    std::string text = decode_utf8_lossy(captured);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Testing single bytes is enough, because every byte of a multi-byte UTF-8 character is
        // 0x80 or above.
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            out += "\xEF\xBF\xBD";
        } else if (byte == 0xEF && text.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < text.size() &&
                   (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
            // U+FFFE and U+FFFF are well-formed UTF-8 but not XML characters either.
            out += "\xEF\xBF\xBD";
            // Skips the two continuation bytes; the loop's own increment passes the lead byte.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string xml_attribute(std::string_view text) {
    const std::string characters = xml_output_text(text);
    std::string out;
    out.reserve(characters.size());
    for (const char c : characters) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default: out += c; break;
        }
    }
    return out;
}

}  // namespace harness::report
