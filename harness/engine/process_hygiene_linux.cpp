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
    // Over a file-size limit (`ulimit -f`) a write is then an EFBIG error the
    // step reports with its path, not a death that leaves the sandboxes behind.
    ::signal(SIGXFSZ, SIG_IGN);
    // Inherited as ignored (some daemons and script runtimes start children
    // so), SIGCHLD would make the kernel reap every tool at once: its exit
    // status lost, and its id free for another process while the harness
    // still means to signal it.
    ::signal(SIGCHLD, SIG_DFL);
#if defined(__GLIBC__)
    // glibc would give each worker thread a heap of its own: a fresh reservation whose first
    // pages are faulted in, for cases that allocate a few kilobytes each. One shared heap
    // reuses the memory already in use; with at most a few workers allocating now and then,
    // its lock is free.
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
