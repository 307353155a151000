// Test child, after reading its input: writes a line to standard error and exits with code 3.
#include <unistd.h>

#include "drain_stdin.hpp"

int main() {
    drain_stdin();
    const char line[] = "exiting with 3\n";
    (void)!::write(STDERR_FILENO, line, sizeof line - 1);
    return 3;
}
