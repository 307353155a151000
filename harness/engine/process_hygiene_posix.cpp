#include "harness/engine/process_hygiene.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace harness::engine {

void settle_process_basics() {
    ::signal(SIGPIPE, SIG_IGN);
#if defined(__GLIBC__)
    // Each case runs on a thread of its own, which glibc would give a heap of its own: a
    // fresh reservation, its first pages faulted in and trimmed again when the thread ends,
    // for a case that allocates a few kilobytes. One shared heap reuses the memory of the
    // cases before; with at most a few workers allocating now and then, its lock is free.
    ::mallopt(M_ARENA_MAX, 1);
#endif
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
