#pragma once
// Colour through a console's text attributes (the Windows console): the
// attribute bits for a colour and the rule that puts the original attributes
// back after every coloured word. The console itself sits behind a small
// interface so the rule can be tested without one.

#include <cstdint>
#include <memory>
#include <optional>

#include "harness/terminal/color.hpp"

namespace harness::terminal {

// The text attributes of one console output.
class ConsoleAttributes {
public:
    virtual ~ConsoleAttributes() = default;
    // The attributes in force now; nullopt when the console cannot report them.
    virtual std::optional<std::uint16_t> current() = 0;
    // Sets the attributes; a console that refuses is ignored (the word is
    // still written, only plainly).
    virtual void set(std::uint16_t attributes) = 0;
};

// What a console shows when its attributes cannot be read: white on black.
inline constexpr std::uint16_t console_default_attributes = 0x07;

// Foreground bits of a terminal colour number: black 0, red 4, green 2,
// yellow 6, blue 1, magenta 5, cyan 3, white 7; 8 (intensity) is added for
// colour numbers above 7.
std::uint16_t console_foreground_bits(unsigned color_number);

// A terminal object over console attributes. The attributes in force when it
// is created are what every coloured word ends with; the background bits
// are never changed.
class ConsoleTerminal final : public Terminal {
public:
    explicit ConsoleTerminal(std::unique_ptr<ConsoleAttributes> console);
    void write_colored(OutputSink& sink, std::string_view word, Color color) override;

private:
    std::unique_ptr<ConsoleAttributes> console_;
    std::uint16_t original_;
};

}  // namespace harness::terminal
