#pragma once
// Coloured words on the console. One terminal object per run or listing.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "harness/core/run_options.hpp"
#include "harness/terminal/output_sink.hpp"

namespace harness::terminal {

enum class Color { black = 0, red = 1, green = 2, yellow = 3, blue = 4, magenta = 5, cyan = 6, white = 7 };

class Terminal {
public:
    virtual ~Terminal() = default;
    // Writes `word` in `color`, then puts back the attributes in force when
    // the terminal object was created.
    virtual void write_colored(OutputSink& sink, std::string_view word, Color color) = 0;
};

// A terminal described by escape strings (terminfo or the built-in mintty one).
class EscapeTerminal final : public Terminal {
public:
    // `setaf` holds the set-foreground capability for each of the 8 colours
    // (empty: that colour is not supported); `sgr0` resets.
    EscapeTerminal(std::array<std::string, 8> setaf, std::string sgr0);
    void write_colored(OutputSink& sink, std::string_view word, Color color) override;

private:
    std::array<std::string, 8> setaf_;
    std::string sgr0_;
};

// Looks TERM up in the terminfo search places (TERMINFO, TERMINFO_DIRS,
// ~/.terminfo, /etc/terminfo, /lib/terminfo, /usr/share/terminfo,
// /boot/system/data/terminfo); falls back to the built-in mintty description
// when MSYSCON is "mintty.exe"; otherwise the platform console (none on POSIX).
std::unique_ptr<Terminal> open_stdout_terminal(const EnvLookup& env);

// Whether standard output is an interactive terminal (POSIX: a tty; Windows:
// a console). Each platform's colour file defines it.
bool stdout_is_terminal();

// Colour enabled: always; never; automatic only with capture on and an
// interactive standard output.
bool color_enabled(ColorChoice choice, bool capture_on, bool stdout_is_terminal);

}  // namespace harness::terminal
