// The writer's bytes must be what a full JSON library writes for the same
// object, and must parse back to the same keys, order and values.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "harness/core/json_writer.hpp"

namespace {

// The -1 selects compact output on one line, and false leaves non-ASCII characters unescaped. The
// replace handler turns ill-formed UTF-8 into U+FFFD; the library's default handler would throw on
// those inputs.
std::string library_dump(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

TEST(JsonWriter, StringsAreEscapedExactlyAsTheLibraryWritesThem) {
    std::string every_control_byte;
    // Appending byte by byte keeps the NUL, where a string built from a plain literal would end.
    for (int byte = 0; byte < 0x20; ++byte) every_control_byte += static_cast<char>(byte);
    const std::string texts[] = {
        "",
        "test-session-empty-001",
        "quote\" back\\ slash/",
        every_control_byte,
        "delete \x7F stays",
        "v\xC3\xA9sk \xE2\x82\xAC \xF0\x9F\x98\x80",
        // Ill-formed UTF-8: lone continuation, truncated sequences, overlong
        // form, surrogate, beyond U+10FFFF, and a bad byte between good text.
        "\x80",
        "a\xC3",
        "\xE2\x82z",
        "\xF0\x9F\x98",
        "\xC0\xAF",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "ok\xFFok",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        nlohmann::ordered_json expected;
        // The text serves as both key and value, so escaping is checked in both places.
        expected[text] = text;
        EXPECT_EQ(harness::JsonObject().add(text, text).text(), library_dump(expected));
    }
}

TEST(JsonWriter, KeysKeepInsertionOrderAndValuesReadBack) {
    // This is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold exactly, so a
    // detour through either type would show.
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    harness::JsonObject inner;
    // The keys are deliberately out of alphabetical order here and below, so a writer that sorts
    // them fails.
    inner.add("z", "last-first").add("a", std::uint64_t{0});
    const std::string text = harness::JsonObject()
                                 .add("zeta", "1")
                                 .add("alpha", largest)
                                 .add("nested", inner)
                                 .add("empty", harness::JsonObject())
                                 .add("mid", std::uint64_t{42})
                                 .text();
    EXPECT_EQ(text, R"({"zeta":"1","alpha":18446744073709551615,"nested":{"z":"last-first","a":0},"empty":{},"mid":42})");

    // ordered_json is needed for the key check, because the plain json type sorts its keys and
    // would lose the written order.
    const auto parsed = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "nested", "empty", "mid"}));
    EXPECT_EQ(parsed["alpha"].get<std::uint64_t>(), largest);
    EXPECT_TRUE(parsed["alpha"].is_number_unsigned());
    EXPECT_EQ(parsed["nested"].dump(), R"({"z":"last-first","a":0})");
    EXPECT_TRUE(parsed["empty"].is_object() && parsed["empty"].empty());
}

TEST(JsonWriter, EmptyObject) { EXPECT_EQ(harness::JsonObject().text(), "{}"); }

TEST(JsonEscapedBytes, DeleteIsEscapedOnlyOnRequestAndOtherBytesPassUnchanged) {
    std::string out;
    harness::append_json_escaped_bytes(out, "\x7F\b\x1F\xFF\"", true);
    EXPECT_EQ(out, "\\u007f\\b\\u001f\xFF\\\"");
    // The function appends to its argument, so the earlier result has to be cleared first.
    out.clear();
    harness::append_json_escaped_bytes(out, "\x7F\xC3", false);
    EXPECT_EQ(out, "\x7F\xC3");
}

}  // namespace
