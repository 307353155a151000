#include "harness/engine/orphan_adoption.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/core/unique_fd.hpp"

namespace harness::engine {

namespace {

// Reads a small /proc file whole; empty when it cannot be read.
std::string read_proc_file(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// This process's children, as each of its threads lists them (an orphan is
// given to one live thread of the adopter).
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    DIR* const tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return found;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string listed = read_proc_file(std::string("/proc/self/task/") + entry->d_name + "/children");
        const char* at = listed.c_str();
        char* end = nullptr;
        for (long pid = std::strtol(at, &end, 10); end != at; pid = std::strtol(at, &end, 10)) {
            if (pid > 0) found.push_back(static_cast<pid_t>(pid));
            at = end;
        }
    }
    ::closedir(tasks);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

struct Described {
    std::string command;  // empty when unknown
    bool ending_already = false;
};

// Whether a SIGKILL is pending for the whole process ("ShdPnd", a mask in
// hexadecimal, signal N being bit N - 1).
bool kill_pending(pid_t pid) {
    const std::string status = read_proc_file("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("\nShdPnd:");
    if (at == std::string::npos) return false;
    const unsigned long long mask = std::strtoull(status.c_str() + at + 8, nullptr, 16);
    return (mask >> (SIGKILL - 1) & 1U) != 0;
}

// The command name, and whether the process is ending already: a zombie, one
// in its exit, or one a SIGKILL is on its way to (what the driver ended with
// its tool's process group). Those are reaped, not counted.
Described describe(pid_t pid) {
    const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    Described described;
    if (open == std::string::npos || close == std::string::npos || close < open) return described;
    described.command = stat.substr(open + 1, close - open - 1);
    // After the name: state, ppid, pgrp, session, tty_nr, tpgid, flags.
    const char* at = stat.c_str() + close + 1;
    char* end = nullptr;
    const char state = close + 2 < stat.size() ? stat[close + 2] : '?';
    at += 3;
    for (int field = 0; field < 5; ++field) {
        (void)std::strtol(at, &end, 10);
        at = end;
    }
    constexpr unsigned long exiting = 0x4;  // PF_EXITING
    const unsigned long flags = std::strtoul(at, nullptr, 10);
    described.ending_already = state == 'Z' || state == 'X' || (flags & exiting) != 0 || kill_pending(pid);
    return described;
}

}  // namespace

bool start_adopting_orphans() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

EndedOrphans end_adopted_orphans() {
    EndedOrphans ended;
    // Each round ends the children found; what they had started is then
    // reparented here and found by the next. A fork bomb is out of scope:
    // the rounds are bounded.
    for (int round = 0; round < 1000; ++round) {
        const std::vector<pid_t> found = children();
        if (found.empty()) break;
        for (const pid_t pid : found) {
            const Described described = describe(pid);
            if (!described.ending_already) {
                ++ended.count;
                if (!described.command.empty() &&
                    std::find(ended.commands.begin(), ended.commands.end(), described.command) == ended.commands.end())
                    ended.commands.push_back(described.command);
            }
            // An unreaped child: its id, and the group id it may lead (a
            // daemon's session), cannot name anyone else.
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
        for (const pid_t pid : found)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    return ended;
}

}  // namespace harness::engine
