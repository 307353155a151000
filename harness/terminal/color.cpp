/*
 * Chooses how coloured words reach standard output and writes them as escape sequences.
 * open_stdout_terminal tries the installed description for TERM, then the built-in mintty one,
 * then the platform console, whose answer may be null. Either description goes through
 * terminal_from_terminfo, which expands the templates once, so write_colored only joins finished
 * strings. color_enabled is a separate decision and looks at no terminal object.
 */
#include "harness/terminal/color.hpp"

#include <utility>

#include "harness/terminal/color_console.hpp"
#include "harness/terminal/color_terminfo.hpp"
#include "harness/terminal/terminfo_params.hpp"

namespace harness::terminal {

EscapeTerminal::EscapeTerminal(std::array<std::string, 8> setaf, std::string sgr0)
    : setaf_(std::move(setaf)), sgr0_(std::move(sgr0)) {}

void EscapeTerminal::write_colored(OutputSink& sink, std::string_view word, Color color) {
    const std::string& set = setaf_[static_cast<std::size_t>(color)];
    // A colour the terminal lacks leaves the attributes untouched, so there
    // is nothing to put back either.
    if (set.empty()) {
        sink.write(word);
        return;
    }
    // Escape, word and reset go to the sink as one piece, so other output to the same terminal is
    // less likely to land while the colour is set.
    std::string piece;
    piece.reserve(set.size() + word.size() + sgr0_.size());
    piece.append(set).append(word).append(sgr0_);
    sink.write(piece);
}

std::unique_ptr<EscapeTerminal> terminal_from_terminfo(const TerminfoDescription& description) {
    std::array<std::string, 8> setaf;
    const auto set_foreground = description.string(terminfo_str_setaf);
    const auto colors = description.number(terminfo_num_colors);
    if (set_foreground && description.string(terminfo_str_setab) && colors) {
        // Stops at the smaller of 8 and the terminal's count: 256 colours still fill 8 slots,
        // while 4 fill slots 0 to 3 and leave the rest empty, which write_colored takes as
        // unsupported.
        for (int n = 0; n < 8 && n < *colors; ++n) {
            const TerminfoParam param = n;
            // A string this code cannot expand counts as a missing colour:
            // the word is still written, only plainly.
            if (auto escape = expand_terminfo(*set_foreground, std::span(&param, 1))) {
                // With mintty's template, n = 1 becomes \x1b[31m.
                setaf[static_cast<std::size_t>(n)] = strip_terminfo_delays(*escape);
            }
        }
    }
    std::string sgr0;
    if (const auto reset = description.string(terminfo_str_sgr0)) {
        // sgr0 takes no parameters but may still use %% or padding.
        if (auto expanded = expand_terminfo(*reset, {})) sgr0 = strip_terminfo_delays(*expanded);
    }
    return std::make_unique<EscapeTerminal>(std::move(setaf), std::move(sgr0));
}

TerminfoDescription mintty_description() {
    TerminfoDescription description;
    description.names = "mintty|built-in mintty description";
    // Slots that stay -1 read as absent through number(), so only the colour count is reported.
    description.numbers.assign(terminfo_num_colors + 1, -1);
    description.numbers[terminfo_num_colors] = 8;
    description.strings.resize(terminfo_str_setab + 1);
    description.strings[terminfo_str_setaf] = "\x1b[3%p1%dm";
    description.strings[terminfo_str_setab] = "\x1b[4%p1%dm";
    description.strings[terminfo_str_sgr0] = "\x1b[0m";
    description.strings[terminfo_str_bold] = "\x1b[1m";
    return description;
}

std::unique_ptr<Terminal> open_stdout_terminal(const EnvLookup& env) {
    const auto term = env("TERM");
    // An unset TERM skips the MSYSCON check too; a set but invalid one skips only the lookup.
    if (!term) return open_console_terminal();
    // A name that is not text cannot name an installed description.
    if (term->valid) {
        const auto dirs = terminfo_search_dirs(env);
        if (auto description = find_terminfo(term->value, dirs)) return terminal_from_terminfo(*description);
    }
    const auto console = env("MSYSCON");
    if (console && console->valid && console->value == "mintty.exe") {
        return terminal_from_terminfo(mintty_description());
    }
    return open_console_terminal();
}

bool color_enabled(ColorChoice choice, bool capture_on, bool stdout_is_terminal) {
    switch (choice) {
        case ColorChoice::always: return true;
        case ColorChoice::never: return false;
        case ColorChoice::automatic: return capture_on && stdout_is_terminal;
    }
    // Reached only by a value that none of the cases names.
    return false;
}

}  // namespace harness::terminal
