// Test child: dies by SIGSEGV at once, without reading its input.
#include <signal.h>
#include <sys/resource.h>

int main() {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
    return 0;
}
