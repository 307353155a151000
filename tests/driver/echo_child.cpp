// Test child: copies standard input to standard output byte for byte, and
// reports on standard error its arguments ("arg:<text>"), its whole
// environment ("env:<NAME=value>"), whether SIGPIPE is ignored, whether any
// signal is blocked, and whether it leads a process group of its own.
#include <signal.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string report;
    for (int i = 1; i < argc; ++i) report += std::string("arg:") + argv[i] + "\n";
    for (char** entry = environ; *entry != nullptr; ++entry) report += std::string("env:") + *entry + "\n";
    struct sigaction current{};
    ::sigaction(SIGPIPE, nullptr, &current);
    report += current.sa_handler == SIG_IGN ? "sigpipe:ignored\n" : "sigpipe:default\n";
    sigset_t blocked;
    sigemptyset(&blocked);
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    bool any_blocked = false;
    for (int signal = 1; signal < NSIG; ++signal) any_blocked = any_blocked || sigismember(&blocked, signal) == 1;
    report += any_blocked ? "blocked:some\n" : "blocked:none\n";
    report += ::getpgrp() == ::getpid() ? "group:own\n" : "group:inherited\n";

    char buffer[4096];
    std::string input;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) break;
        input.append(buffer, static_cast<std::size_t>(n));
    }
    write_all(STDOUT_FILENO, input);
    write_all(STDERR_FILENO, report);
    return 0;
}
