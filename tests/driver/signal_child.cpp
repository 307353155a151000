// Test child, after reading its input: dies by SIGKILL, so it never has an exit code of its own.
#include <signal.h>

#include "drain_stdin.hpp"

int main() {
    drain_stdin();
    ::raise(SIGKILL);
    return 0;
}
