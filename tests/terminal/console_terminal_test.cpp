// Colour through console text attributes, over a fake console: which
// attribute each colour sets, what is put back, and the order of flushes,
// attribute changes and writes that makes the colour land on the word.

#include "harness/terminal/console_terminal.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using harness::terminal::Color;

// One log shared by the fake console and the sink, so their order shows.
using EventLog = std::vector<std::string>;

class FakeConsole final : public harness::terminal::ConsoleAttributes {
public:
    FakeConsole(EventLog& log, std::optional<std::uint16_t>& attributes) : log_(log), attributes_(attributes) {}
    std::optional<std::uint16_t> current() override { return attributes_; }
    void set(std::uint16_t attributes) override { log_.push_back(fmt::format("set {:#06x}", attributes)); }

private:
    EventLog& log_;
    std::optional<std::uint16_t>& attributes_;
};

class RecordingSink final : public harness::terminal::OutputSink {
public:
    explicit RecordingSink(EventLog& log) : log_(log) {}
    void write(std::string_view bytes) override { log_.push_back("write " + std::string(bytes)); }
    void flush() override { log_.push_back("flush"); }

private:
    EventLog& log_;
};

struct Console {
    EventLog log;
    std::optional<std::uint16_t> attributes;
    RecordingSink sink{log};

    std::unique_ptr<harness::terminal::ConsoleTerminal> terminal() {
        return std::make_unique<harness::terminal::ConsoleTerminal>(std::make_unique<FakeConsole>(log, attributes));
    }
};

TEST(ConsoleForegroundBits, TerminalColourNumbersMapToConsoleBits) {
    // Console bits: blue 1, green 2, red 4, intensity 8.
    const std::uint16_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (unsigned number = 0; number < 16; ++number)
        EXPECT_EQ(harness::terminal::console_foreground_bits(number), expected[number]) << "colour " << number;
}

TEST(ConsoleTerminal, ColourKeepsTheBackgroundAndPutsTheOriginalBack) {
    struct Row {
        Color color;
        std::uint16_t original;
        std::uint16_t colored;
    };
    // 0x1E: yellow on blue; 0x80F7: white on white with a high attribute bit.
    for (const Row& row : {Row{Color::red, 0x1E, 0x14}, Row{Color::green, 0x1E, 0x12}, Row{Color::yellow, 0x1E, 0x16},
                           Row{Color::cyan, 0x1E, 0x13}, Row{Color::red, 0x80F7, 0x80F4},
                           Row{Color::black, 0x07, 0x00}}) {
        Console console;
        console.attributes = row.original;
        console.terminal()->write_colored(console.sink, "ok", row.color);
        const EventLog expected = {"flush", fmt::format("set {:#06x}", row.colored), "write ok", "flush",
                                   fmt::format("set {:#06x}", row.original)};
        EXPECT_EQ(console.log, expected) << "colour " << static_cast<int>(row.color);
    }
}

TEST(ConsoleTerminal, UnreadableAttributesCountAsWhiteOnBlack) {
    Console console;
    console.attributes = std::nullopt;
    console.terminal()->write_colored(console.sink, "FAILED", Color::red);
    const EventLog expected = {"flush", "set 0x0004", "write FAILED", "flush", "set 0x0007"};
    EXPECT_EQ(console.log, expected);
}

TEST(ConsoleTerminal, RestoresTheAttributesOfItsCreationNotLaterOnes) {
    Console console;
    console.attributes = 0x2F;
    auto terminal = console.terminal();
    // Someone else changes the console after the terminal object exists.
    console.attributes = 0x4E;
    terminal->write_colored(console.sink, ".", Color::green);
    terminal->write_colored(console.sink, "i", Color::yellow);
    const EventLog expected = {"flush", "set 0x0022", "write .", "flush", "set 0x002f",
                               "flush", "set 0x0026", "write i", "flush", "set 0x002f"};
    EXPECT_EQ(console.log, expected);
}

}  // namespace
