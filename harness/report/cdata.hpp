#pragma once
// Text for the one-line JUnit document: CDATA wrapping, XML-safe output and
// attribute values.

#include <string>
#include <string_view>

namespace harness::report {

// Wraps `text` as CDATA on one line: "]]>" and "<?" are split across
// sections, every line feed becomes "]]>&#xA;<![CDATA[", empty sections
// "<![CDATA[]]>" produced inside are dropped, and the whole is enclosed in
// "<![CDATA[" ... "]]>". Does not check that `text` holds XML characters.
std::string cdata_wrap(std::string_view text);

// Captured output as the JUnit document shows it: lossily decoded UTF-8 in
// which every C0 control other than tab, line feed and carriage return, and
// the noncharacters U+FFFE and U+FFFF, are replaced by U+FFFD, because XML 1.0
// forbids them even inside CDATA.
std::string xml_output_text(std::string_view captured);

// A text as the value of a double-quoted attribute: the characters of
// xml_output_text with "&", "<", ">" and '"' written as entities, and line
// feed, carriage return and tab as character references, which an XML reader
// gives back as they were (a raw one it would normalize to a space). A text
// without any of these characters keeps its bytes.
std::string xml_attribute(std::string_view text);

}  // namespace harness::report
