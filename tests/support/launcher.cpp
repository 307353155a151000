// Sets up one program's standard streams and environment the way a test asks
// for, then becomes that program (exec keeps the process id). The test
// process runner starts every program through this launcher with the
// driver's three pipes, so streams the driver cannot express (a closed or
// broken output, a directory as input, an output file) cost no second way
// of starting processes.
//
//   hook_chain_test_launcher [option]... -- program [argument]...
//
//   --stdin=closed|directory      instead of the driver's pipe
//   --stdout=closed|broken|FILE   broken: a pipe whose reader is gone;
//                                 anything else names a file to write
//   --stderr=FILE
//   --drop-prefix=P               removes every variable whose name starts with P
//   --set=NAME=VALUE  --unset=NAME  applied after the drops, in order
//   --time-limit=SECONDS          SIGALRM (which survives exec) ends a hung program

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void fail(std::string_view what, int code) {
    std::fprintf(stderr, "hook_chain_test_launcher: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
                 std::strerror(code));
    std::_Exit(127);
}

void put_on(int target, int fd, std::string_view what) {
    if (fd < 0) fail(what, errno);
    if (fd != target) {
        if (::dup2(fd, target) < 0) fail(what, errno);
        ::close(fd);
    }
}

void open_on(int target, const char* path, int flags, std::string_view what) {
    ::close(target);
    put_on(target, ::open(path, flags, 0644), what);
}

void drop_prefix(std::string_view prefix) {
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (name.starts_with(prefix)) names.emplace_back(name);
    }
    for (const std::string& name : names) ::unsetenv(name.c_str());
}

bool take(std::string_view arg, std::string_view option, std::string& value) {
    if (!arg.starts_with(option)) return false;
    value = std::string(arg.substr(option.size()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int index = 1;
    std::string value;
    for (; index < argc; ++index) {
        const std::string_view arg = argv[index];
        if (arg == "--") {
            ++index;
            break;
        }
        if (take(arg, "--stdin=", value)) {
            if (value == "closed") ::close(0);
            else if (value == "directory") open_on(0, "/", O_RDONLY | O_DIRECTORY, "open / as input");
            else fail("unknown --stdin " + value, EINVAL);
        } else if (take(arg, "--stdout=", value)) {
            if (value == "closed") {
                ::close(1);
            } else if (value == "broken") {
                int ends[2];
                if (::pipe(ends) != 0) fail("pipe", errno);
                ::close(ends[0]);
                ::close(1);
                put_on(1, ends[1], "dup2 broken pipe");
            } else {
                open_on(1, value.c_str(), O_WRONLY | O_CREAT | O_TRUNC, "open " + value);
            }
        } else if (take(arg, "--stderr=", value)) {
            open_on(2, value.c_str(), O_WRONLY | O_CREAT | O_TRUNC, "open " + value);
        } else if (take(arg, "--drop-prefix=", value)) {
            drop_prefix(value);
        } else if (take(arg, "--set=", value)) {
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos) fail("--set needs NAME=VALUE", EINVAL);
            ::setenv(value.substr(0, equals).c_str(), value.c_str() + equals + 1, 1);
        } else if (take(arg, "--unset=", value)) {
            ::unsetenv(value.c_str());
        } else if (take(arg, "--time-limit=", value)) {
            ::alarm(static_cast<unsigned>(std::stoul(value)));
        } else {
            fail("unknown option " + std::string(arg), EINVAL);
        }
    }
    if (index >= argc) fail("no program after --", EINVAL);
    ::execv(argv[index], argv + index);
    fail(std::string("execv ") + argv[index], errno);
}
