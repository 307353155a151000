// Test child: leaves a background process that holds standard output and
// standard error open for minutes, prints that process's id and exits 0.
#include <unistd.h>

#include <string>

#include "drain_stdin.hpp"

int main() {
    drain_stdin();
    const pid_t lingering = ::fork();
    if (lingering == 0) {
        ::sleep(300);
        return 0;
    }
    const std::string line = "lingering " + std::to_string(lingering) + "\n";
    return ::write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
}
