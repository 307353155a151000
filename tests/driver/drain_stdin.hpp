#pragma once
// Test children read their whole input first, as a real hook reads its
// payload: a child that exits unread would race the parent's write into a
// broken pipe, which the hook runner rightly reports as a failure.

#include <unistd.h>

inline void drain_stdin() {
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}
