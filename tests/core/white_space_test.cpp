#include "harness/core/white_space.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Row {
        std::string_view text;
        std::string_view trimmed;
    };
    const Row rows[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"\n  x y \n", "x y"},
        {"\xC2\x85\xC2\xA0x\xE3\x80\x80", "x"},        // NEL, NO-BREAK SPACE, IDEOGRAPHIC SPACE
        {"\xE2\x80\x80x\xE2\x80\x8A", "x"},            // EN QUAD .. HAIR SPACE
        {"\xE2\x80\xA8\xE2\x80\xA9x\xE2\x80\xAF", "x"},  // LINE/PARAGRAPH SEPARATOR, NARROW NBSP
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // ZERO WIDTH SPACE is not White_Space
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},              // a replacement character stays
        {"x\xC3\xA9 ", "x\xC3\xA9"},                   // a multi-byte letter before trailing space stays
    };
    for (const Row& row : rows) EXPECT_EQ(harness::trim_white_space(row.text), row.trimmed) << row.text;
}

}  // namespace
