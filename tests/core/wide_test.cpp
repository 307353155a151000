// Wide text to UTF-8, as the wide streams' capture uses it on every platform:
// a character outside the Basic Multilingual Plane is one UTF-8 sequence
// whether wchar_t holds it as a surrogate pair (Windows) or as one unit.

#include "harness/core/wide.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Narrow, EveryPlaneAndEveryBadUnit) {
    struct Row {
        std::wstring wide;
        std::string utf8;
    };
    const Row rows[] = {
        {L"", ""},
        {L"plain \t\n", "plain \t\n"},
        {L"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {L"\U0001F600!", "\xF0\x9F\x98\x80!"},
        // An unpaired surrogate stands for no character.
        {std::wstring{static_cast<wchar_t>(0xD800), L'x'}, "\xEF\xBF\xBDx"},
        {std::wstring{L'x', static_cast<wchar_t>(0xDC00)}, "x\xEF\xBF\xBD"},
    };
    for (const Row& row : rows) EXPECT_EQ(harness::narrow(row.wide), row.utf8) << row.utf8;
}

}  // namespace
