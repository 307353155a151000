// Test child: leaves a background process that holds standard output and
// standard error open for minutes, prints that process's id and exits 0.
// With an argument N it first makes both pipes 512 KiB large and writes N
// bytes more to each ('o' to standard output, 'e' to standard error), so
// that what it wrote is still in the pipes when its end is seen.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "drain_stdin.hpp"

namespace {

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    drain_stdin();
    const pid_t lingering = ::fork();
    if (lingering == 0) {
        ::sleep(300);
        return 0;
    }
    if (!write_all(STDOUT_FILENO, "lingering " + std::to_string(lingering) + "\n")) return 1;
    if (argc > 1) {
        const auto extra = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10));
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            if (::fcntl(fd, F_SETPIPE_SZ, 512 * 1024) < 0) return 2;
        }
        if (!write_all(STDOUT_FILENO, std::string(extra, 'o')) || !write_all(STDERR_FILENO, std::string(extra, 'e')))
            return 1;
    }
    return 0;
}
