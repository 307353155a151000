/*
 * Exercises the lossy UTF-8 decoder and the validator together, so that each also checks the
 * other. A table of worked byte sequences fixes how many replacement characters each bad part
 * yields, and feeds every row through the decoder as different argument types and with padding. A
 * sweep over all byte pairs then compares the number of accepted inputs with a computed total, and
 * a separate test pins down that a moved-in string keeps its buffer.
 */
#include "harness/core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// The texts are std::string because one row contains a NUL, which a C string would cut off. In
// valid rows, decoded equals bytes.
struct Utf8Case {
    const char* label;
    std::string bytes;
    std::string decoded;
    bool valid;
};

// Listing values avoids a trap of hex escapes, which take in every hex digit that follows: "\x80"
// directly followed by "c" would be read as one escape.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text += static_cast<char>(value);
    return text;
}

TEST(Utf8, DecodesEachMaximalIllFormedSubpartAsOneReplacement) {
    // A cut-off sequence counts once as far as it was still possible: E2 82 at the end gives one
    // replacement. A byte that cannot follow its lead starts anew: ED allows only 80..9F next, so
    // ED A0 80 gives three.
    const Utf8Case cases[] = {
        {"empty", "", "", true},
        {"ascii with controls", "line one\r\nline two\ttab", "line one\r\nline two\ttab", true},
        {"nul byte", std::string("a\0b", 3), std::string("a\0b", 3), true},
        {"two three four byte forms", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         true},
        {"edges of the ranges", "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", true},
        {"a real replacement character", R, R, true},
        {"invalid byte between letters", bytes({0x66, 0xFF, 0x6F}), "f" + R + "o", false},
        {"Unicode Table 3-8",
         bytes({0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64}),
         "a" + R + R + R + "b" + R + "c" + R + R + "d", false},
        {"overlong two byte C0", bytes({0xC0, 0x80}), R + R, false},
        {"overlong two byte C1", bytes({0xC1, 0xBF}), R + R, false},
        {"overlong three byte", bytes({0xE0, 0x80}), R + R, false},
        {"overlong three byte full", bytes({0xE0, 0x9F, 0x80}), R + R + R, false},
        {"overlong four byte", bytes({0xF0, 0x80, 0x80, 0x80}), R + R + R + R, false},
        {"surrogate", bytes({0xED, 0xA0, 0x80}), R + R + R, false},
        {"past U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), R + R + R + R, false},
        {"F5 and above", bytes({0xF5, 0x80, 0xFF, 0xFE}), R + R + R + R, false},
        {"truncated three byte at end", bytes({0xE2, 0x82}), R, false},
        {"truncated four byte at end", "ok" + bytes({0xF0, 0x9F, 0x98}), "ok" + R, false},
        {"truncated mid string", bytes({0xF0, 0x9F, 0x41}), R + "A", false},
        {"truncated before a good sequence", bytes({0xE2, 0x82, 0xE2, 0x82, 0xAC}), R + "\xE2\x82\xAC", false},
        {"lead before lead", bytes({0xC3, 0xC3, 0xA9}), R + "\xC3\xA9", false},
        {"stray continuations", bytes({0x80, 0xBF, 0x80}), R + R + R, false},
        {"lone lead at end", "x" + bytes({0xC3}), "x" + R, false},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(harness::decode_utf8_lossy(c.bytes), c.decoded) << c.label;
        EXPECT_EQ(harness::is_valid_utf8(c.bytes), c.valid) << c.label;
        // Whatever comes out is well-formed.
        EXPECT_TRUE(harness::is_valid_utf8(harness::decode_utf8_lossy(c.bytes))) << c.label;
        // Taking the bytes over gives the same text, with the bad parts
        // anywhere in a long run of ASCII.
        const std::string padding(100, 'p');
        // The concatenation is a temporary, so this takes the rvalue path. The padding letter is
        // no continuation byte, so it cannot complete a truncated sequence and the number of
        // replacements stays the same.
        EXPECT_EQ(harness::decode_utf8_lossy(padding + c.bytes + padding), padding + c.decoded + padding) << c.label;
        EXPECT_EQ(harness::decode_utf8_lossy(std::string(c.bytes)), c.decoded) << c.label;
        const std::string padded = padding + c.bytes + padding;
        // The padded string is a named variable because the view needs its bytes to stay alive
        // during the call.
        EXPECT_EQ(harness::decode_utf8_lossy(std::string_view(padded)), padding + c.decoded + padding) << c.label;
    }
}

TEST(Utf8, WellFormedBytesTakenOverAreNotCopied) {
    // Far larger than any small-string buffer, so the bytes live on the heap and a move can hand
    // over the same address.
    std::string large(1 << 20, 'x');
    large += "\xC3\xA9";
    // Taken after the append, which may reallocate. Once the string has been moved, the pointer is
    // only compared, not read through.
    const char* const storage = large.data();
    const std::string text = harness::decode_utf8_lossy(std::move(large));
    EXPECT_EQ(text.data(), storage);
    EXPECT_EQ(text.size(), (1u << 20) + 2);
}

TEST(Utf8, EveryTwoByteInputDecodesToValidText) {
    // Walks all byte pairs: a decoder that slips on one lead/continuation
    // combination produces ill-formed output here, and only ASCII pairs and
    // C2..DF followed by 80..BF may count as well-formed.
    int well_formed = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::string input = bytes({first, second});
            const std::string output = harness::decode_utf8_lossy(input);
            // Stops at the first bad pair, so that a broken decoder does not report thousands of
            // failures.
            ASSERT_TRUE(harness::is_valid_utf8(output)) << first << " " << second;
            if (harness::is_valid_utf8(input)) {
                ++well_formed;
                ASSERT_EQ(output, input) << first << " " << second;
            }
        }
    }
    // 16384 ASCII pairs plus 30 lead bytes with 64 continuations each, 1920, make 18304. The exact
    // total catches a validator that is too strict as well as one that is too lenient.
    EXPECT_EQ(well_formed, 128 * 128 + 30 * 64);
}

}  // namespace
