// A stand-in for vesk that runs the reference tool and then gets things wrong
// on purpose, so the end-to-end tests can make each check of each case fail
// with its exact message through the real harness program.
//
// The tool runs first, with our arguments, standard input and environment; its
// standard error goes straight through, its standard output is collected. Then
// the faults named in FAULT_VESK are applied in order, and finally the
// collected output (unless silenced) and any printed text are written out.
//
// FAULT_VESK: faults separated by ';', each "<command>-<action>[=<argument>]".
// The command is check (hook-check), idle (hook-idle) or deliver; a fault
// applies only to a run of that command. Arguments are percent-decoded ("%0A"
// is a line feed, "%FF" the byte 0xFF; write ';' and '%' as %3B and %25).
//
//   exit=N            end with exit code N instead of the tool's
//   silence           drop what the tool wrote on standard output
//   print=TEXT        write TEXT on standard output after the tool's output
//   stderr=TEXT       write TEXT on standard error after the tool's
//   touch=NAME        create or truncate NAME as an empty file
//   mkdir=NAME        replace NAME (whatever it is) by an empty directory
//   remove=NAME       remove NAME and everything under it
//   write=NAME:TEXT   create or truncate NAME with TEXT
//   move=FROM:TO      rename FROM to TO
//   sql=STATEMENT     run STATEMENT on spool.db
//   inbox-clear       remove every entry of inbox
//   inbox-rename=NEW  rename the one message file of inbox to NEW
//   chmod=NAME:MODE   set the mode of NAME (octal), e.g. a directory to 0
//   fifo=NAME         replace NAME (whatever it is) by a FIFO
//   keep=NAME         leave NAME as the tool found it: its bytes, or its
//                     absence, are noted before the tool runs and put back
//                     after (NAME must be a regular file or absent)
//   perch=AGENT       the faults after it (of the same command) act in the
//                     perch RYX_HOME/veskery/AGENT instead, whichever agent
//                     that is, with or without a session that records it
//
// These act before the tool runs, without reading standard input:
//
//   crash             die by SIGSEGV at once
//   quit=N            end with exit code N at once
//   sleep             sleep until killed (its log line ends in " pid=<id>")
//   hold=PATH         wait until PATH (absolute) exists, then go on
//   fill=N            create N empty files in HOME/fill
//   linger            start a background process that keeps standard output
//                     and standard error open for minutes, then go on
//   daemon            leave a daemon behind, as a daemon starts: a child that
//                     calls setsid() and forks again, the grandchild sleeping
//                     for minutes on /dev/null (its log line ends in
//                     " pid=<id>" of the grandchild), then go on
//
// Names are relative to the agent's perch; "../" reaches the veskery
// directory that holds the session cache. The perch is RYX_HOME/veskery/<agent>,
// the agent being deliver's first argument, or for the hook commands the perch
// whose info.json records VESK_SESSION_ID, until a perch=AGENT fault names
// another.
//
// When FAULT_VESK_LOG names a file, every applied fault is appended to it as
// one line, so a test can tell that a fault which must not fail the case was
// really applied. Mistakes of the double itself (an unknown fault, a missing
// perch, a failing file operation) end it with code 70 and a "fault_vesk: "
// line on standard error.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int double_failed = 70;

[[noreturn]] void die(const std::string& message) {
    const std::string line = "fault_vesk: " + message + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    std::_Exit(double_failed);
}

struct Fault {
    std::string text;  // as written, for the log
    std::string command;
    std::string action;
    std::optional<std::string> argument;
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (high < 0 || low < 0) die("bad percent escape in '" + std::string(text) + "'");
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

bool takes_argument(std::string_view action) {
    for (std::string_view bare : {"silence", "inbox-clear", "crash", "sleep", "linger", "daemon"})
        if (action == bare) return false;
    return true;
}

bool known_action(std::string_view action) {
    for (std::string_view known : {"exit", "silence", "print", "stderr", "touch", "mkdir", "remove", "write", "move",
                                   "sql", "inbox-clear", "inbox-rename", "chmod", "fifo", "keep", "perch", "crash",
                                   "quit", "sleep", "linger", "hold", "fill", "daemon"})
        if (action == known) return true;
    return false;
}

bool acts_before_the_tool(std::string_view action) {
    return action == "crash" || action == "quit" || action == "sleep" || action == "linger" || action == "hold" ||
           action == "fill" || action == "daemon";
}

std::vector<Fault> parse_faults(std::string_view text) {
    std::vector<Fault> faults;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (item.empty()) continue;

        Fault fault;
        fault.text = std::string(item);
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) die("fault without a command: '" + fault.text + "'");
        fault.command = std::string(item.substr(0, dash));
        const std::string_view rest = item.substr(dash + 1);
        const std::size_t equals = rest.find('=');
        fault.action = std::string(rest.substr(0, equals));
        if (equals != std::string_view::npos) fault.argument = percent_decode(rest.substr(equals + 1));

        if (fault.command != "check" && fault.command != "idle" && fault.command != "deliver")
            die("unknown command in '" + fault.text + "'");
        if (!known_action(fault.action)) die("unknown action in '" + fault.text + "'");
        if (takes_argument(fault.action) != fault.argument.has_value())
            die("wrong use of an argument in '" + fault.text + "'");
        faults.push_back(std::move(fault));
    }
    return faults;
}

std::string command_of(std::string_view tool_command) {
    if (tool_command == "hook-check") return "check";
    if (tool_command == "hook-idle") return "idle";
    if (tool_command == "deliver") return "deliver";
    return {};
}

// Runs the reference tool with our arguments and environment; standard input
// and standard error are shared, standard output is collected into `out`.
int run_reference_tool(int argc, char** argv, std::string& out) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) die(std::string("pipe2: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);

    std::vector<char*> args;
    // A test that runs the double from a copy names the copy of the tool.
    const char* reference = std::getenv("FAULT_VESK_REFERENCE");
    std::string program = reference != nullptr ? reference : REFERENCE_VESK;
    args.push_back(program.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) die("posix_spawn " + program + ": " + std::strerror(spawned));

    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) die(std::string("read: ") + std::strerror(errno));
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) die(std::string("waitpid: ") + std::strerror(errno));
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) die(std::string("write: ") + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

fs::path veskery_dir() {
    const char* ryx_home = std::getenv("RYX_HOME");
    if (ryx_home == nullptr) die("RYX_HOME is not set");
    return fs::path(ryx_home) / "veskery";
}

fs::path find_perch(int argc, char** argv, const std::string& command) {
    if (command == "deliver") {
        if (argc < 3) die("deliver without an agent id");
        return veskery_dir() / argv[2];
    }
    const char* session = std::getenv("VESK_SESSION_ID");
    if (session == nullptr) die("VESK_SESSION_ID is not set");
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(veskery_dir(), ec)) {
        std::ifstream info(entry.path() / "info.json", std::ios::binary);
        if (!info) continue;
        const auto record = nlohmann::json::parse(info, nullptr, false);
        if (record.is_object() && record.value("session_id", "") == session) return entry.path();
    }
    die(std::string("no perch records the session ") + session);
}

void write_text_file(const fs::path& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file.flush()) die("cannot write " + path.string());
}

std::pair<std::string, std::string> split_pair(const Fault& fault) {
    const std::size_t colon = fault.argument->find(':');
    if (colon == std::string::npos) die("'" + fault.text + "' needs <a>:<b>");
    return {fault.argument->substr(0, colon), fault.argument->substr(colon + 1)};
}

void run_sql(const fs::path& database, const std::string& statement) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        die("cannot open " + database.string() + ": " + reason);
    }
    char* error = nullptr;
    if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string reason = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_close(db);
        die("'" + statement + "' failed: " + reason);
    }
    sqlite3_close(db);
}

std::vector<fs::path> message_files(const fs::path& inbox) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(inbox))
        if (entry.path().extension() == ".msg") found.push_back(entry.path());
    return found;
}

// Applies one file-system fault inside the perch.
void apply_to_perch(const fs::path& perch, const Fault& fault) {
    const std::string& arg = fault.argument ? *fault.argument : std::string();
    if (fault.action == "touch") {
        write_text_file(perch / arg, "");
    } else if (fault.action == "mkdir") {
        fs::remove_all(perch / arg);
        fs::create_directory(perch / arg);
    } else if (fault.action == "remove") {
        fs::remove_all(perch / arg);
    } else if (fault.action == "write") {
        const auto [name, text] = split_pair(fault);
        write_text_file(perch / name, text);
    } else if (fault.action == "move") {
        const auto [from, to] = split_pair(fault);
        fs::rename(perch / from, perch / to);
    } else if (fault.action == "sql") {
        run_sql(perch / "spool.db", arg);
    } else if (fault.action == "inbox-clear") {
        for (const fs::directory_entry& entry : fs::directory_iterator(perch / "inbox")) fs::remove_all(entry.path());
    } else if (fault.action == "chmod") {
        const auto [name, mode] = split_pair(fault);
        if (::chmod((perch / name).c_str(), static_cast<mode_t>(std::stoul(mode, nullptr, 8))) != 0)
            die("chmod " + name + ": " + std::strerror(errno));
    } else if (fault.action == "fifo") {
        fs::remove_all(perch / arg);
        if (::mkfifo((perch / arg).c_str(), 0600) != 0) die("mkfifo " + arg + ": " + std::strerror(errno));
    } else if (fault.action == "inbox-rename") {
        const std::vector<fs::path> found = message_files(perch / "inbox");
        if (found.size() != 1) die("inbox-rename needs exactly one message file, found " + std::to_string(found.size()));
        fs::rename(found.front(), perch / "inbox" / arg);
    }
}

// A file as the tool found it: its bytes, or nothing when it was absent.
struct KeptFile {
    fs::path path;
    std::optional<std::string> bytes;
};

KeptFile note_as_found(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found) return {path, std::nullopt};
    if (status.type() != fs::file_type::regular) die("keep: " + path.string() + " is not a regular file");
    std::ifstream file(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.good() && !file.eof()) die("keep: cannot read " + path.string());
    return {path, std::move(bytes)};
}

void put_back(const KeptFile& kept) {
    fs::remove_all(kept.path);
    if (kept.bytes) write_text_file(kept.path, *kept.bytes);
}

void log_applied(const Fault& fault, const std::string& note = {}) {
    const char* log_path = std::getenv("FAULT_VESK_LOG");
    if (log_path == nullptr || *log_path == '\0') return;
    const int fd = ::open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) die(std::string("cannot open ") + log_path + ": " + std::strerror(errno));
    write_all(fd, fault.text + note + "\n");
    ::close(fd);
}

// A child that holds our standard output and error (and nothing else of
// ours) for minutes after we are gone.
void start_lingering_child() {
    const pid_t pid = ::fork();
    if (pid < 0) die(std::string("fork: ") + std::strerror(errno));
    if (pid > 0) return;
    ::close(STDIN_FILENO);
    ::sleep(300);
    std::_Exit(0);
}

// The classic double fork. Returns once the daemon has logged its id, so a
// test that reads the log after the run finds every daemon.
void start_daemon(const Fault& fault) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) die(std::string("pipe2: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) die(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        ::setsid();
        const pid_t daemon = ::fork();
        if (daemon == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
            log_applied(fault, " pid=" + std::to_string(::getpid()));
            (void)!::write(ready[1], "r", 1);
            for (int i = 0; i < 300; ++i) ::sleep(1);
            std::_Exit(0);
        }
        char byte = 0;
        ::close(ready[1]);
        while (daemon > 0 && ::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        std::_Exit(0);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void act_before_the_tool(const Fault& fault) {
    if (fault.action == "daemon") return start_daemon(fault);
    // Logged first: a crashed or sleeping double cannot log afterwards, and
    // a test waits for the line to know the double has got this far. A
    // sleeper adds its process id, for a test to see that it is gone later.
    log_applied(fault, fault.action == "sleep" ? " pid=" + std::to_string(::getpid()) : std::string());
    if (fault.action == "crash") {
        // No core file: writing one can take long, and it is litter.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
    } else if (fault.action == "quit") {
        std::_Exit(std::stoi(*fault.argument));
    } else if (fault.action == "sleep") {
        for (;;) ::pause();
    } else if (fault.action == "linger") {
        start_lingering_child();
    } else if (fault.action == "hold") {
        // A bound, so that a test that never releases us does not hang.
        for (int waited = 0; !fs::exists(*fault.argument); ++waited) {
            if (waited == 12'000) die("hold: " + *fault.argument + " never appeared");
            ::usleep(10'000);
        }
    } else if (fault.action == "fill") {
        const char* home = std::getenv("HOME");
        if (home == nullptr) die("fill: HOME is not set");
        const fs::path dir = fs::path(home) / "fill";
        fs::create_directory(dir);
        const unsigned long count = std::stoul(*fault.argument);
        for (unsigned long i = 0; i < count; ++i) write_text_file(dir / std::to_string(i), "");
    }
}

int run(int argc, char** argv) {
    const char* requested = std::getenv("FAULT_VESK");
    const std::vector<Fault> faults = parse_faults(requested ? requested : "");
    const std::string command = argc > 1 ? command_of(argv[1]) : std::string();
    for (const Fault& fault : faults)
        if (fault.command == command && acts_before_the_tool(fault.action)) act_before_the_tool(fault);

    // What keep= faults must put back, noted in the perch each will act in.
    std::vector<KeptFile> kept;
    {
        std::optional<fs::path> at;
        for (const Fault& fault : faults) {
            if (fault.command != command) continue;
            if (fault.action == "perch") at = veskery_dir() / *fault.argument;
            if (fault.action != "keep") continue;
            if (!at) at = find_perch(argc, argv, command);
            kept.push_back(note_as_found(*at / *fault.argument));
        }
    }

    std::string tool_stdout;
    int code = run_reference_tool(argc, argv, tool_stdout);
    std::size_t next_kept = 0;
    bool silenced = false;
    std::string printed;
    std::string extra_stderr;
    std::optional<fs::path> perch;

    for (const Fault& fault : faults) {
        if (fault.command != command || acts_before_the_tool(fault.action)) continue;
        if (fault.action == "exit") {
            code = std::stoi(*fault.argument);
        } else if (fault.action == "silence") {
            silenced = true;
        } else if (fault.action == "print") {
            printed += *fault.argument;
        } else if (fault.action == "stderr") {
            extra_stderr += *fault.argument;
        } else if (fault.action == "perch") {
            perch = veskery_dir() / *fault.argument;
            if (!fs::is_directory(*perch)) die("no perch " + perch->string());
        } else if (fault.action == "keep") {
            put_back(kept.at(next_kept++));
        } else {
            if (!perch) perch = find_perch(argc, argv, command);
            apply_to_perch(*perch, fault);
        }
        log_applied(fault);
    }

    if (!silenced) write_all(STDOUT_FILENO, tool_stdout);
    write_all(STDOUT_FILENO, printed);
    write_all(STDERR_FILENO, extra_stderr);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        die(error.what());
    }
}
