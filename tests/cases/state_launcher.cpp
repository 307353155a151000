// Hands a program the process state a shell, a CI agent or a daemon may hand
// it, then becomes that program (exec keeps the process id, the ignored
// signals, the blocked ones and the limits).
//
//   hook_chain_state_launcher [option]... -- program [argument]...
//
//   --ignore=N         signal N ignored
//   --block=N          signal N blocked
//   --stack=BYTES      stack size limit (soft and hard)
//   --files=COUNT      open descriptor limit (soft and hard)
//   --file-size=BYTES  file size limit (soft and hard), as `ulimit -f`

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const std::string& what, int code) {
    std::fprintf(stderr, "hook_chain_state_launcher: %s: %s\n", what.c_str(), std::strerror(code));
    std::_Exit(127);
}

bool take(std::string_view arg, std::string_view option, unsigned long& value) {
    if (!arg.starts_with(option)) return false;
    value = std::stoul(std::string(arg.substr(option.size())));
    return true;
}

void limit(int resource, unsigned long value, const char* what) {
    const rlimit wanted{value, value};
    if (::setrlimit(resource, &wanted) != 0) fail(what, errno);
}

}  // namespace

int main(int argc, char** argv) {
    sigset_t blocked;
    sigemptyset(&blocked);
    int index = 1;
    for (; index < argc; ++index) {
        const std::string_view arg = argv[index];
        unsigned long value = 0;
        if (arg == "--") {
            ++index;
            break;
        }
        if (take(arg, "--ignore=", value)) {
            if (::signal(static_cast<int>(value), SIG_IGN) == SIG_ERR) fail("signal", errno);
        } else if (take(arg, "--block=", value)) {
            sigaddset(&blocked, static_cast<int>(value));
        } else if (take(arg, "--stack=", value)) {
            limit(RLIMIT_STACK, value, "setrlimit stack");
        } else if (take(arg, "--files=", value)) {
            limit(RLIMIT_NOFILE, value, "setrlimit nofile");
        } else if (take(arg, "--file-size=", value)) {
            limit(RLIMIT_FSIZE, value, "setrlimit fsize");
        } else {
            fail("unknown option " + std::string(arg), EINVAL);
        }
    }
    if (index >= argc) fail("no program after --", EINVAL);
    if (::sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0) fail("sigprocmask", errno);
    ::execv(argv[index], argv + index);
    fail(std::string("execv ") + argv[index], errno);
}
