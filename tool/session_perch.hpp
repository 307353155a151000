#pragma once
// The hooks' common first step: from the session to the agent's perch.

#include <filesystem>
#include <optional>

namespace vesk {

// Reads the hook payload from standard input, resolves the session (VESK_SESSION_ID first)
// and finds the perch of the agent it belongs to. Nothing, with a note, when any step fails.
std::optional<std::filesystem::path> session_perch();

// Creates `path` as a marker, or notes why it cannot.
void raise_marker_noting(const std::filesystem::path& path);
// Removes `path`, or notes why it cannot.
void remove_marker_noting(const std::filesystem::path& path);

}  // namespace vesk
