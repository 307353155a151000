/*
 * Runs tables of capability strings through expand_terminfo and strip_terminfo_delays and compares
 * the whole result. Expansion returns either text or an error, so one table holds strings that
 * must expand and another holds strings that must fail as invalid_data with a message giving an
 * offset. Removing delays has no error result and is tested apart, with text in and text out.
 */
#include "harness/terminal/terminfo_params.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using harness::terminal::TerminfoParam;

struct ParamCase {
    std::string capability;
    // Entry 0 is read by %p1. A value is a number or a string, and %s on a number or %d on a
    // string is an error.
    std::vector<TerminfoParam> params;
    // Left empty in the malformed table, whose loop does not read it.
    std::string expected;
};

// The set-foreground string of a 256-colour xterm description.
const std::string xterm_setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";

// For 9, the set-foreground string fails 9 < 8, passes 9 < 16, and prints a 9 followed by 9 - 8,
// which gives 91.
TEST(TerminfoParams, ExpandsTheParameterLanguage) {
    // With 2, the first test fails and %e leads to the second, which prints two; the next %e then
    // skips to the end.
    const std::string chain = "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;";
    // Skipping must step over the whole inner conditional: with {0, 1} the inner %e is passed by
    // and the outer one gives C.
    const std::string nested = "%?%p1%t%?%p2%tA%eB%;%eC%;";
    const ParamCase cases[] = {
        // Plain text and escapes.
        {"\x1b[0m", {}, "\x1b[0m"},
        {"100%%", {}, "100%"},
        {"\x1b[3%p1%dm", {1}, "\x1b[31m"},
        {xterm_setaf, {3}, "\x1b[33m"},
        {xterm_setaf, {9}, "\x1b[91m"},
        {xterm_setaf, {200}, "\x1b[38;5;200m"},
        {"\x1b[%i%p1%d;%p2%dH", {4, 9}, "\x1b[5;10H"},
        {"%i%p1%d %p2%d %p3%d", {1, 2, 3}, "2 3 3"},
        // Constants and characters.
        {"%p1%c", {65}, "A"},
        {"%'a'%c%{66}%c", {}, "aB"},
        {"%{-3}%d", {}, "-3"},
        // Arithmetic: the second pop is the left operand.
        {"%p1%p2%+%d %p1%p2%-%d %p1%p2%*%d %p1%p2%/%d %p1%p2%m%d", {7, 3}, "10 4 21 2 1"},
        {"%{5}%{0}%/%d %{5}%{0}%m%d", {}, "0 0"},
        {"%{2147483647}%{1}%+%d", {}, "-2147483648"},
        {"%{12}%{10}%&%d %{12}%{10}%|%d %{12}%{10}%^%d", {}, "8 14 6"},
        {"%{2}%{3}%<%d %{2}%{3}%>%d %{3}%{3}%=%d", {}, "1 0 1"},
        {"%{1}%{0}%A%d %{1}%{0}%O%d %{0}%!%d %{0}%~%d", {}, "0 1 1 -1"},
        // printf conversions with flags, width and precision.
        {"%p1%3d|%p1%03d|%p1%:-4d|%p1%:+d|%p1% d|%p1%2.3d", {5}, "  5|005|5   |+5| 5|005"},
        {"%p1%o %p1%x %p1%X %p1%#x", {255}, "377 ff FF 0xff"},
        {"%p1%s|%p1%5s|%p1%:-5s|%p1%.1s", {std::string("hi")}, "hi|   hi|hi   |h"},
        {"%p1%l%d", {std::string("hello")}, "5"},
        // Variables: dynamic, static, and unset (0).
        {"%p1%Pa%ga%ga%+%d", {4}, "8"},
        {"%{7}%PZ%gZ%d %gq%d", {}, "7 0"},
        // Conditionals, else-if chains and nesting.
        {"%?%p1%tyes%eno%;", {1}, "yes"},
        {"%?%p1%tyes%eno%;", {0}, "no"},
        {"%?%p1%tX%;Y", {0}, "Y"},
        {chain, {1}, "one"},
        {chain, {2}, "two"},
        {chain, {3}, "other"},
        {nested, {1, 1}, "A"},
        {nested, {1, 0}, "B"},
        {nested, {0, 1}, "C"},
        // A quoted '%' inside a branch that is skipped.
        {"%?%{0}%t%'%'%c%eok%;", {}, "ok"},
        // Missing parameters and an empty stack read as 0.
        {"%p3%d %d", {}, "0 0"},
    };
    for (const ParamCase& c : cases) {
        const auto expanded = harness::terminal::expand_terminfo(c.capability, c.params);
        // Must stop the test on an error, because the next line dereferences the result.
        ASSERT_TRUE(expanded.has_value()) << c.capability << ": " << expanded.error().describe();
        EXPECT_EQ(*expanded, c.expected) << c.capability;
    }
}

TEST(TerminfoParams, RejectsMalformedStrings) {
    const ParamCase cases[] = {
        {"abc%", {}, ""},        {"%p0", {}, ""},          {"%px", {}, ""},
        {"%P1", {}, ""},         {"%{12", {}, ""},         {"%{}", {}, ""},
        {"%'a", {}, ""},         {"%z", {}, ""},           {"%p1%9999d", {1}, ""},
        {"%p1%s", {1}, ""},      {"%p1%d", {std::string("x")}, ""},
    };
    for (const ParamCase& c : cases) {
        const auto expanded = harness::terminal::expand_terminfo(c.capability, c.params);
        ASSERT_FALSE(expanded.has_value()) << c.capability << " gave " << *expanded;
        EXPECT_EQ(expanded.error().kind, harness::Error::Kind::invalid_data);
        EXPECT_NE(expanded.error().message.find("at offset"), std::string::npos) << expanded.error().message;
    }
}

// A delay goes only if it is closed and starts with a number; a decimal part, * and / may follow.
// So $<x>, $<> and the unclosed $<3 stay as text.
TEST(TerminfoParams, StripsPaddingDelays) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},
        {"a$<5.5*/>b$<10>", "ab"},
        {"$<x>$<3", "$<x>$<3"},
        {"$<>", "$<>"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(harness::terminal::strip_terminfo_delays(text), expected) << text;
}

}  // namespace
