// Test child, after reading its input: prints the three bytes 0x66 0xFF 0x6F ("f", an invalid byte, "o").
#include <unistd.h>

#include "drain_stdin.hpp"

int main() {
    drain_stdin();
    const char bytes[] = {0x66, static_cast<char>(0xFF), 0x6F};
    return ::write(STDOUT_FILENO, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes) ? 0 : 1;
}
