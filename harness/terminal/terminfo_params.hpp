#pragma once
// Expands a parameterised terminfo capability string ("\x1b[3%p1%dm") into
// the bytes to send, given its parameters.

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "harness/core/error.hpp"

namespace harness::terminal {

// One capability parameter: a number or a text.
using TerminfoParam = std::variant<int, std::string>;

// Runs the terminfo parameter language over `capability` with up to nine
// `params` (missing ones are the number 0). Supports %% %c %p1-%p9 %P %g
// (dynamic a-z and static A-Z variables, both living for this one call),
// %'c' %{n} %l %+ %- %* %/ %m %& %| %^ %= %> %< %A %O %! %~ %i, conditionals
// %? %t %e %; (with else-if chains) and printf conversions
// %[[:]flags][width[.precision]][doxXs]. Arithmetic wraps at 32 bits, division
// or remainder by zero gives 0 and popping an empty stack gives 0 or the empty
// text, as terminal libraries do. An unknown or unfinished code, or a number
// where a text is needed (or the reverse), is an invalid_data error.
Result<std::string> expand_terminfo(std::string_view capability, std::span<const TerminfoParam> params);

// Removes padding delays ("$<5>", "$<2.5*/>") from an expanded string: they
// ask for a pause on slow serial lines and are never sent as text. Text that
// only looks like the start of one ("$<x") is kept.
std::string strip_terminfo_delays(std::string_view text);

}  // namespace harness::terminal
