#pragma once
// The exit statuses of the tool's commands.

namespace vesk {

inline constexpr int exit_ok = 0;
// deliver only: the message was not stored.
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

}  // namespace vesk
