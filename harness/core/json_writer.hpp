#pragma once
// A compact JSON object writer for the few small documents the fixtures and
// the hook runner lay out byte for byte. Keys come out in the order they are
// added, with no whitespace between tokens and no final line feed; it writes
// only what those documents need (strings, unsigned numbers, nested objects)
// and parses nothing. Text is escaped as append_json_escaped_bytes does
// without escaping 0x7F, after each maximal ill-formed UTF-8 subsequence has
// been replaced by one U+FFFD, so every document is valid UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace harness {

class JsonObject {
public:
    JsonObject& add(std::string_view key, std::string_view text);
    JsonObject& add(std::string_view key, const char* text) { return add(key, std::string_view(text)); }
    JsonObject& add(std::string_view key, std::uint64_t number);
    JsonObject& add(std::string_view key, const JsonObject& object);

    // The object's text, e.g. {"a":"b","n":1,"o":{}}.
    std::string text() const { return body_ + '}'; }

private:
    void add_key(std::string_view key);

    std::string body_ = "{";
};

// Appends `text` as the inside of a JSON string, byte by byte: quotation
// mark, reverse solidus and the bytes below 0x20 are escaped (\b \t \n \f \r,
// else \u00xx in lowercase hex); with `escape_delete`, 0x7F becomes \u007f
// too. Every other byte, non-ASCII included, is copied unchanged, so
// ill-formed UTF-8 stays ill-formed.
void append_json_escaped_bytes(std::string& out, std::string_view text, bool escape_delete);

}  // namespace harness
