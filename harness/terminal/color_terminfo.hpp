#pragma once
// Turning a terminal description into the escapes of a coloured word.

#include <memory>

#include "harness/terminal/color.hpp"
#include "harness/terminal/terminfo.hpp"

namespace harness::terminal {

// Position of "bold" in the standard capability order.
inline constexpr std::size_t terminfo_str_bold = 27;

// The escape terminal `description` calls for. Colour n gets "setaf"
// expanded with n when the description has "setaf" and "setab" and its
// "colors" exceeds n; otherwise, or when "setaf" cannot be expanded, colour n
// is left unsupported. The reset is "sgr0" (empty when absent).
std::unique_ptr<EscapeTerminal> terminal_from_terminfo(const TerminfoDescription& description);

// The description built in for mintty, used when TERM names nothing installed
// and MSYSCON is "mintty.exe": 8 colours, setaf "\x1b[3%p1%dm", setab
// "\x1b[4%p1%dm", sgr0 "\x1b[0m", bold "\x1b[1m".
TerminfoDescription mintty_description();

}  // namespace harness::terminal
