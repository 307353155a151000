#pragma once
// Test children read their whole input first, as a real hook reads its
// payload (children that do not are tests of their own).

#include <unistd.h>

inline void drain_stdin() {
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}
