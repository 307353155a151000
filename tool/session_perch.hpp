#pragma once
// The hooks' common first step: from the session to the agent's perch.

#include <optional>
#include <string_view>

#include "tool/files.hpp"

namespace vesk {

// Reads the hook payload from standard input, resolves the session (VESK_SESSION_ID first)
// and finds the perch of the agent it belongs to, held open. Nothing, with a note, when any
// step fails, a link inside the tool home included.
std::optional<OpenDirectory> session_perch();

// Creates `name` in `dir` as a marker, or notes why it cannot.
void raise_marker_noting(const OpenDirectory& dir, std::string_view name);
// Removes `name` from `dir`, or notes why it cannot.
void remove_marker_noting(const OpenDirectory& dir, std::string_view name);

}  // namespace vesk
