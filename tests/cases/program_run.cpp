#include "program_run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <system_error>

#include "driver/process.hpp"

extern char** environ;

namespace cases_test {
namespace {

// Variables that would change what the programs print when inherited from
// whoever runs the tests.
bool is_run_setting(std::string_view name) {
    return name.starts_with("HARNESS_") || name.starts_with("FAULT_VESK") || name == "VESK_SESSION_ID";
}

void drop_run_settings() {
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (is_run_setting(name)) names.emplace_back(name);
    }
    for (const std::string& name : names) ::unsetenv(name.c_str());
}

}  // namespace

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hook_chain_cases_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args, const EnvOverrides& env) {
    // The tests run one after another on one thread, so changing our own
    // environment here races with nothing.
    drop_run_settings();
    auto child = driver::ChildProcess::spawn(driver::ProcessSpec{program, args, env});
    if (!child) {
        ADD_FAILURE() << "cannot start " << program << ": " << child.error().describe();
        return {};
    }
    child->close_stdin();
    auto output = child->read_to_end();
    auto code = child->wait();
    if (!output || !code) {
        ADD_FAILURE() << "cannot run " << program << ": "
                      << (!output ? output.error().describe() : code.error().describe());
        return {};
    }
    return ProgramRun{*code, std::move(output->stdout_bytes), std::move(output->stderr_bytes)};
}

int start_program(const std::string& program, const std::vector<std::string>& args, const EnvOverrides& env,
                  const std::filesystem::path& out, const std::filesystem::path& err,
                  const std::vector<std::string>& prefix) {
    drop_run_settings();
    std::vector<std::string> argv_strings = prefix;
    argv_strings.push_back(program);
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_strings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        bool overridden = false;
        for (const auto& [key, value] : env) overridden = overridden || key == name;
        if (!overridden) env_strings.emplace_back(text);
    }
    for (const auto& [key, value] : env) env_strings.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env_strings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "posix_spawn " + argv_strings.front());
    return pid;
}

int wait_program(int pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    return status;
}

std::string mask_finish_time(std::string text) {
    static const std::regex finish_time("; finished in [0-9]+\\.[0-9]{2}s\n");
    return std::regex_replace(text, finish_time, "; finished in <T>s\n");
}

std::vector<std::string> directory_entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

FailureReport take_apart_failure(const std::string& out) {
    FailureReport report;
    std::string text = mask_finish_time(out);

    const std::regex panic_line("\nthread '([^'\n]*)' \\(([0-9]+)\\) panicked at ([^\n]*):([0-9]+):([0-9]+):\n");
    std::smatch panic;
    if (!std::regex_search(text, panic, panic_line)) {
        report.skeleton = text;
        return report;
    }
    report.location_path = panic[3].str();
    const std::size_t message_begin = static_cast<std::size_t>(panic.position(0) + panic.length(0));

    // The hint is the one line just before the closing "failures:" list.
    const std::size_t closing = text.rfind("\n\n\nfailures:\n");
    if (closing == std::string::npos || closing < message_begin) {
        report.skeleton = text;
        return report;
    }
    const std::size_t hint_begin = text.rfind('\n', closing - 1) + 1;
    if (hint_begin <= message_begin) {
        report.skeleton = text;
        return report;
    }
    report.message = text.substr(message_begin, hint_begin - 1 - message_begin);

    report.skeleton = text.substr(0, static_cast<std::size_t>(panic.position(0))) + "\nthread '" + panic[1].str() +
                      "' (<tid>) panicked at " + report.location_path + ":<line>:<col>:\n<message>\n<hint>" +
                      text.substr(closing);
    return report;
}

std::string expected_single_failure(std::string_view case_name, std::string_view location_path) {
    const std::string name(case_name);
    return "\nrunning 1 test\ntest " + name + " ... FAILED\n\nfailures:\n\n---- " + name + " stdout ----\n\nthread '" +
           name + "' (<tid>) panicked at " + std::string(location_path) +
           ":<line>:<col>:\n<message>\n<hint>\n\n\nfailures:\n    " + name +
           "\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 6 filtered out; finished in <T>s\n\n";
}

std::string expected_single_pass(std::string_view case_name) {
    return "\nrunning 1 test\ntest " + std::string(case_name) +
           " ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 6 filtered out; finished in "
           "<T>s\n\n";
}

}  // namespace cases_test
