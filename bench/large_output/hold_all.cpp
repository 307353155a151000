// The floor for any program that must show all of a tool's output: read
// standard input to its end into memory, then write it to standard output.

#include <unistd.h>

#include <string>

int main() {
    std::string held;
    char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) held.append(buffer, static_cast<std::size_t>(n));
    std::string_view rest = held;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (n <= 0) return 1;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}
