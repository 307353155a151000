#pragma once
// Waiting for a child a test forked.

#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>

namespace hc_test {

// Reaps `pid`: its exit status, or 128 + the signal that ended it, as a shell
// gives it.
inline int exit_status_of(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace hc_test
