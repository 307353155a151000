/*
 * Builds compiled terminfo files by hand and checks how they are parsed, which file the search
 * picks and which escapes end up around a coloured word. compile turns Capabilities into bytes,
 * write_file puts them where the search looks, env_of stands in for the environment, and paint
 * captures what the opened terminal writes. One further test compares the results with tput on
 * installed descriptions, and the last checks the decision whether to use colour at all.
 */
#include "harness/terminal/color.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "harness/terminal/color_terminfo.hpp"
#include "harness/terminal/terminfo.hpp"
#include "harness/terminal/terminfo_params.hpp"
#include "tests/support/program_run.hpp"
#include "tests/support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using harness::terminal::Color;
using harness::terminal::TerminfoDescription;

const std::string esc = "\x1b";

using hc_test::ScratchDir;

// What goes into a hand-made compiled description.
struct Capabilities {
    std::string names = "hc-probe|test terminal";
    int colors = -1;                              // -1: absent
    std::map<std::size_t, std::string> strings;   // index -> value
};

// Low byte first, as the format stores it. A value of -1 becomes FF FF, the mark of an absent
// entry.
void put16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// 70000 is 0x11170: the low half 0x1170 and the high half 0x0001 give the bytes 70 11 01 00.
void put32(std::string& out, int value) {
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

// Writes the on-disk format: legacy (magic 0432, 16-bit numbers) or wide
// (magic 01036, 32-bit numbers). Two booleans keep the number section on an
// odd offset before padding whenever the names are of even length.
std::string compile(const Capabilities& caps, bool wide) {
    const int bool_count = 2;
    // The colour count is number 13, so the section needs 14 entries to reach it; without a count
    // the section is left empty.
    const int num_count = caps.colors >= 0 ? 14 : 0;
    // The map is ordered, so its last key is the highest index. Slots below it that have no value
    // keep the offset -1.
    const int str_count = caps.strings.empty() ? 0 : static_cast<int>(caps.strings.rbegin()->first) + 1;
    std::string table;
    std::vector<int> offsets(static_cast<std::size_t>(str_count), -1);
    for (const auto& [index, value] : caps.strings) {
        // Offsets count from the start of the string table. Each string needs its NUL, since no
        // length is stored for it.
        offsets[index] = static_cast<int>(table.size());
        table += value;
        table += '\0';
    }
    std::string out;
    put16(out, wide ? 01036 : 0432);
    put16(out, static_cast<int>(caps.names.size()) + 1);
    put16(out, bool_count);
    put16(out, num_count);
    put16(out, str_count);
    put16(out, static_cast<int>(table.size()));
    out += caps.names;
    out += '\0';
    // The explicit length is needed: a plain literal would end at the zero byte and lose the
    // second boolean.
    out += std::string("\x01\x00", 2);
    // Numbers must start on an even offset. With the default names the header takes 12 bytes, the
    // names 23 and the booleans 2, which is 37, so one byte is added.
    if (out.size() % 2 != 0) out += '\0';
    for (int i = 0; i < num_count; ++i) {
        const int value = i == 13 ? caps.colors : -1;
        wide ? put32(out, value) : put16(out, value);
    }
    for (int offset : offsets) put16(out, offset);
    out += table;
    return out;
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The lookup owns its map, so it can outlive this call. A name missing from the map is reported as
// unset, which keeps the real environment out of the lookup.
harness::EnvLookup env_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<harness::EnvValue> {
        auto it = values.find(std::string(name));
        if (it == values.end()) return std::nullopt;
        return harness::EnvValue{it->second, true};
    };
}

std::string paint(harness::terminal::Terminal& terminal, Color color, std::string_view word = "w") {
    harness::terminal::StringSink sink;
    terminal.write_colored(sink, word, color);
    return sink.text();
}

// A description whose escapes show which file they came from.
Capabilities tagged(const std::string& tag) {
    Capabilities caps;
    caps.colors = 8;
    caps.strings = {{harness::terminal::terminfo_str_setaf, "<" + tag + "%p1%d>"},
                    {harness::terminal::terminfo_str_setab, "<bg%p1%d>"},
                    {harness::terminal::terminfo_str_sgr0, "</" + tag + ">"}};
    return caps;
}

TEST(Terminfo, ParsesBothFormats) {
    Capabilities caps = tagged("x");
    for (bool wide : {false, true}) {
        // 70000 only fits the wide format.
        caps.colors = wide ? 70000 : 256;
        const auto description = harness::terminal::parse_terminfo(compile(caps, wide));
        ASSERT_TRUE(description.has_value()) << description.error().describe();
        EXPECT_EQ(description->names, "hc-probe|test terminal");
        EXPECT_EQ(description->booleans, (std::vector<bool>{true, false}));
        EXPECT_EQ(description->number(harness::terminal::terminfo_num_colors), caps.colors);
        // Number 0 was written as -1, so it reads as absent although the section covers it. The
        // same holds below for string 0, while 5000 lies past the whole section.
        EXPECT_EQ(description->number(0), std::nullopt);
        EXPECT_EQ(description->string(harness::terminal::terminfo_str_sgr0), "</x>");
        EXPECT_EQ(description->string(0), std::nullopt);
        EXPECT_EQ(description->string(5000), std::nullopt);
    }
}

TEST(Terminfo, RejectsMalformedDescriptions) {
    const std::string good = compile(tagged("x"), false);
    std::string bad_magic = good;
    // The magic bytes are 1A 01 in the legacy format and 1E 02 in the wide one; 1B 01 is neither.
    bad_magic[0] = 0x1B;
    // Bytes 10 and 11 are the last header field, the size of the string table.
    const std::size_t table_size =
        static_cast<unsigned char>(good[10]) | (static_cast<std::size_t>(static_cast<unsigned char>(good[11])) << 8);
    // The last string offset, just before the table, pointed far past it.
    std::string bad_offset = good;
    // This is the high byte of the offset. 7F makes the offset at least 0x7F00 = 32512 and still
    // positive, so it cannot pass for an absent entry.
    bad_offset[good.size() - table_size - 1] = 0x7F;
    // The last string loses its terminating NUL.
    std::string unterminated = good.substr(0, good.size() - 1);
    // The header must agree with the shortened file, or the input would be rejected for its length
    // instead. The table has 24 bytes here, so changing the low byte to 23 is enough.
    unterminated[10] = static_cast<char>(table_size - 1);
    // The second input stops one byte short of the 12-byte header; the fourth lacks three bytes of
    // the table size its header promises.
    const std::string inputs[] = {"",        good.substr(0, 11),       bad_magic, good.substr(0, good.size() - 3),
                                  bad_offset, unterminated};
    for (const std::string& input : inputs) {
        const auto description = harness::terminal::parse_terminfo(input);
        ASSERT_FALSE(description.has_value()) << input.size();
        EXPECT_EQ(description.error().kind, harness::Error::Kind::invalid_data);
    }
    const auto missing = harness::terminal::read_terminfo_file("/nonexistent/x/xterm");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(missing.error().path, "/nonexistent/x/xterm");
}

// Each directory holds the same terminal name under a different tag, so the painted text tells
// which file won. TERMINFO comes first, then TERMINFO_DIRS, then .terminfo under HOME.
TEST(Terminfo, SearchesTheDirectoriesInOrder) {
    ScratchDir tmp;
    const fs::path terminfo = tmp.path() / "terminfo";
    const fs::path listed = tmp.path() / "listed";
    const fs::path home = tmp.path() / "home";
    const std::string name = "hc-probe";
    write_file(terminfo / "h" / name, compile(tagged("T"), false));
    write_file(listed / "h" / name, compile(tagged("L"), true));
    // Under home only the hexadecimal directory holds the description.
    write_file(home / ".terminfo" / "68" / name, compile(tagged("H"), false));
    // The empty entries and the directory that does not exist must not stop the search before it
    // reaches listed.
    const std::string dirs = "::" + (tmp.path() / "absent").string() + ":" + listed.string();

    struct Step {
        std::map<std::string, std::string> env;
        std::string expected;
    };
    // The second and third steps each remove the variable that won the step before, so the next
    // place takes over. Red is colour 1, hence the 1 in each tag.
    const Step steps[] = {
        {{{"TERM", name}, {"TERMINFO", terminfo}, {"TERMINFO_DIRS", dirs}, {"HOME", home}}, "<T1>w</T>"},
        {{{"TERM", name}, {"TERMINFO_DIRS", dirs}, {"HOME", home}}, "<L1>w</L>"},
        {{{"TERM", name}, {"HOME", home}}, "<H1>w</H>"},
        // mintty's built-in description never overrides an installed one.
        {{{"TERM", name}, {"HOME", home}, {"MSYSCON", "mintty.exe"}}, "<H1>w</H>"},
    };
    for (const Step& step : steps) {
        auto terminal = harness::terminal::open_stdout_terminal(env_of(step.env));
        ASSERT_NE(terminal, nullptr) << step.expected;
        EXPECT_EQ(paint(*terminal, Color::red), step.expected);
    }

    // A broken file does not hide a good one further along.
    write_file(terminfo / "h" / name, "not a terminal description");
    auto terminal =
        harness::terminal::open_stdout_terminal(env_of({{"TERM", name}, {"TERMINFO", terminfo}, {"TERMINFO_DIRS", dirs}}));
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(paint(*terminal, Color::red), "<L1>w</L>");
}

// Colour n is painted only if setab is present and n is below the colour count: with four colours,
// 3 is still painted and 4 comes out plain. A missing sgr0 does not turn colour off; only the
// reset after the word is lost.
TEST(Terminfo, UsesSetafOnlyWithSetabAndEnoughColors) {
    using harness::terminal::terminfo_str_setab;
    struct Variant {
        const char* label;
        int colors;
        bool with_setab;
        bool with_sgr0;
        std::array<std::string, 8> expected;  // per colour number
    };
    const std::string plain = "w";
    auto coloured = [](int n, bool reset) {
        return "<S" + std::to_string(n) + ">w" + (reset ? "</S>" : "");
    };
    const Variant variants[] = {
        {"eight colours", 8, true, true,
         {coloured(0, true), coloured(1, true), coloured(2, true), coloured(3, true), coloured(4, true),
          coloured(5, true), coloured(6, true), coloured(7, true)}},
        {"four colours", 4, true, true,
         {coloured(0, true), coloured(1, true), coloured(2, true), coloured(3, true), plain, plain, plain, plain}},
        {"no setab", 8, false, true, {plain, plain, plain, plain, plain, plain, plain, plain}},
        {"no colors count", -1, true, true, {plain, plain, plain, plain, plain, plain, plain, plain}},
        {"no sgr0", 8, true, false,
         {coloured(0, false), coloured(1, false), coloured(2, false), coloured(3, false), coloured(4, false),
          coloured(5, false), coloured(6, false), coloured(7, false)}},
    };
    for (bool wide : {false, true}) {
        for (const Variant& v : variants) {
            ScratchDir tmp;
            Capabilities caps = tagged("S");
            caps.colors = v.colors;
            if (!v.with_setab) caps.strings.erase(terminfo_str_setab);
            if (!v.with_sgr0) caps.strings.erase(harness::terminal::terminfo_str_sgr0);
            write_file(tmp.path() / "h" / "hc-probe", compile(caps, wide));
            auto terminal = harness::terminal::open_stdout_terminal(env_of({{"TERM", "hc-probe"}, {"TERMINFO", tmp.path()}}));
            ASSERT_NE(terminal, nullptr) << v.label;
            for (int n = 0; n < 8; ++n) {
                EXPECT_EQ(paint(*terminal, static_cast<Color>(n)), v.expected[static_cast<std::size_t>(n)])
                    << v.label << (wide ? " (wide)" : " (legacy)") << " colour " << n;
            }
        }
    }
}

TEST(Terminfo, MinttyFallbackAndPlainOutput) {
    ScratchDir empty;
    const std::string missing = "hc-no-such-terminal";
    // The built-in description is reached only because no file exists for this TERM, and it needs
    // MSYSCON to name mintty as well.
    auto mintty = harness::terminal::open_stdout_terminal(
        env_of({{"TERM", missing}, {"TERMINFO", empty.path()}, {"MSYSCON", "mintty.exe"}}));
    ASSERT_NE(mintty, nullptr);
    EXPECT_EQ(paint(*mintty, Color::red, "FAILED"), esc + "[31mFAILED" + esc + "[0m");
    EXPECT_EQ(paint(*mintty, Color::cyan, "bench"), esc + "[36mbench" + esc + "[0m");
    const auto builtin = harness::terminal::mintty_description();
    EXPECT_EQ(builtin.number(harness::terminal::terminfo_num_colors), 8);
    EXPECT_EQ(builtin.string(harness::terminal::terminfo_str_setab), esc + "[4%p1%dm");
    EXPECT_EQ(builtin.string(harness::terminal::terminfo_str_bold), esc + "[1m");

    // Without a description or mintty, a POSIX console has no colour at all.
    EXPECT_EQ(harness::terminal::open_stdout_terminal(env_of({})), nullptr);
    // From here each case breaks one requirement: TERM is not set, the console is not mintty, or
    // TERM is a path instead of a name.
    EXPECT_EQ(harness::terminal::open_stdout_terminal(env_of({{"MSYSCON", "mintty.exe"}})), nullptr);
    EXPECT_EQ(harness::terminal::open_stdout_terminal(env_of({{"TERM", missing}, {"MSYSCON", "other.exe"}})), nullptr);
    EXPECT_EQ(harness::terminal::open_stdout_terminal(env_of({{"TERM", "../x/xterm"}})), nullptr);
}

// Runs tput for `term` against the system database only; nullopt when tput
// reports the capability missing.
std::optional<std::string> tput(const std::string& term, const std::string& args) {
    hc_test::ProgramSpec spec{.program = TERMINAL_TPUT};
    // Splits at single spaces. For "setaf 3" the first space is at 5, giving "setaf"; the search
    // from 6 finds none, so min replaces npos with the size 7 and "3" is the last argument.
    for (std::size_t at = 0; at < args.size();) {
        const std::size_t space = std::min(args.find(' ', at), args.size());
        spec.args.push_back(args.substr(at, space - at));
        at = space + 1;
    }
    // Removes the variables that could point tput at other descriptions, and gives it a home
    // directory without a .terminfo.
    spec.env = {{"TERMINFO", std::nullopt}, {"TERMINFO_DIRS", std::nullopt}, {"HOME", "/nonexistent"}, {"TERM", term}};
    const hc_test::ProgramRun run = hc_test::run_program(spec);
    if (run.code != 0) return std::nullopt;
    return run.out;
}

TEST(Terminfo, MatchesTputOnInstalledDescriptions) {
    if (!std::filesystem::exists(TERMINAL_TPUT)) GTEST_SKIP() << "tput is not installed";
    const auto dirs = harness::terminal::terminfo_search_dirs(env_of({}));
    int compared = 0;
    for (const std::string term : {"xterm-256color", "xterm", "linux", "vt100"}) {
        const auto description = harness::terminal::find_terminfo(term, dirs);
        // A system may lack some of these four. They are passed over, and the test ends as
        // skipped, not passed, if none was compared.
        if (!description) continue;
        ++compared;
        EXPECT_TRUE(description->names.starts_with(term + "|")) << description->names;
        auto terminal = harness::terminal::terminal_from_terminfo(*description);
        const auto sgr0 = tput(term, "sgr0");
        ASSERT_TRUE(sgr0.has_value()) << term;
        // Checked on its own too: a terminal without colours never writes it,
        // and vt100's carries a padding delay.
        const auto reset = description->string(harness::terminal::terminfo_str_sgr0);
        ASSERT_TRUE(reset.has_value()) << term;
        const auto expanded_reset = harness::terminal::expand_terminfo(*reset, {});
        ASSERT_TRUE(expanded_reset.has_value()) << expanded_reset.error().describe();
        EXPECT_EQ(harness::terminal::strip_terminfo_delays(*expanded_reset), *sgr0) << term;
        for (int n = 0; n < 8; ++n) {
            const auto setaf = tput(term, "setaf " + std::to_string(n));
            // When tput has no setaf for the terminal, the word must come out bare, without even a
            // reset.
            const std::string expected = setaf ? *setaf + "w" + *sgr0 : "w";
            EXPECT_EQ(paint(*terminal, static_cast<Color>(n)), expected) << term << " colour " << n;
        }
        // Colours past the basic eight go through the other branches of
        // xterm-256color's conditional string.
        if (term == "xterm-256color") {
            EXPECT_EQ(description->number(harness::terminal::terminfo_num_colors), 256);
            const auto setaf = description->string(harness::terminal::terminfo_str_setaf);
            ASSERT_TRUE(setaf.has_value());
            // 8 to 15 are the bright colours and 16 to 255 the indexed ones; the list takes both
            // ends and a middle value of each range.
            for (int n : {8, 12, 15, 16, 100, 255}) {
                const harness::terminal::TerminfoParam param = n;
                const auto expanded = harness::terminal::expand_terminfo(*setaf, std::span(&param, 1));
                ASSERT_TRUE(expanded.has_value()) << expanded.error().describe();
                // tput returns an optional, so a failed call makes this comparison fail instead of
                // passing unnoticed.
                EXPECT_EQ(*expanded, tput(term, "setaf " + std::to_string(n))) << n;
            }
        }
    }
    if (compared == 0) GTEST_SKIP() << "no terminal description installed";
}

// always and never decide alone, whatever the other two values are. automatic needs both capture
// and a terminal, and its four combinations are all listed.
TEST(Color, EnabledByChoiceCaptureAndTerminal) {
    using harness::ColorChoice;
    struct Row {
        ColorChoice choice;
        bool capture_on;
        bool is_terminal;
        bool enabled;
    };
    const Row rows[] = {
        {ColorChoice::always, false, false, true},    {ColorChoice::always, true, true, true},
        {ColorChoice::never, true, true, false},      {ColorChoice::never, false, false, false},
        {ColorChoice::automatic, true, true, true},   {ColorChoice::automatic, false, true, false},
        {ColorChoice::automatic, true, false, false}, {ColorChoice::automatic, false, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(harness::terminal::color_enabled(row.choice, row.capture_on, row.is_terminal), row.enabled)
            << static_cast<int>(row.choice) << " " << row.capture_on << " " << row.is_terminal;
    }
}

}  // namespace
