#include "harness/engine/process_hygiene.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace harness::engine {

void settle_process_basics() {
    ::signal(SIGPIPE, SIG_IGN);
    // Inherited as ignored (some daemons and script runtimes start children
    // so), SIGCHLD would make the kernel reap every tool at once: its exit
    // status lost, and its id free for another process while the harness
    // still means to signal it.
    ::signal(SIGCHLD, SIG_DFL);
    // The heap stays as the C library arranges it: how many arenas it keeps
    // per thread is no part of POSIX.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is taken, which is `fd` itself.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace harness::engine
