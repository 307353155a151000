#include "harness/terminal/console_terminal.hpp"

#include <array>
#include <utility>

namespace harness::terminal {

namespace {

// Console attribute bits: blue 1, green 2, red 4, intensity 8; the terminal
// numbering lists red, green and blue the other way round.
constexpr std::array<std::uint16_t, 8> foreground_bits = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint16_t foreground_mask = 0x0F;
constexpr std::uint16_t intensity = 0x08;

}  // namespace

std::uint16_t console_foreground_bits(unsigned color_number) {
    const std::uint16_t bits = foreground_bits[color_number % 8];
    return color_number > 7 ? static_cast<std::uint16_t>(bits + intensity) : bits;
}

ConsoleTerminal::ConsoleTerminal(std::unique_ptr<ConsoleAttributes> console)
    : console_(std::move(console)), original_(console_->current().value_or(console_default_attributes)) {}

void ConsoleTerminal::write_colored(OutputSink& sink, std::string_view word, Color color) {
    const auto colored = static_cast<std::uint16_t>((original_ & ~foreground_mask) |
                                                    console_foreground_bits(static_cast<unsigned>(color)));
    // The attribute applies to what the console receives after the call, so
    // everything written before must be out first, and the word itself before
    // the attributes go back.
    sink.flush();
    console_->set(colored);
    sink.write(word);
    sink.flush();
    console_->set(original_);
}

}  // namespace harness::terminal
