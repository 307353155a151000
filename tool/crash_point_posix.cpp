/*
 * Looks the variable up on the first call only and compares every point with that result.
 */
#include "tool/crash_point.hpp"

#include <csignal>
#include <cstdlib>

namespace vesk {

void crash_point(std::string_view point) {
    static const char* const requested = std::getenv("VESK_CRASH_AT");
    if (requested != nullptr && point == requested) std::raise(SIGKILL);
}

}  // namespace vesk
