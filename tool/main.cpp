// vesk: hook commands for a coding-agent host and message delivery between agents.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tool/commands.hpp"
#include "tool/exit_status.hpp"
#include "tool/files.hpp"
#include "tool/note.hpp"

namespace {

constexpr const char* usage =
    "usage: vesk hook-check\n"
    "       vesk hook-idle\n"
    "       vesk deliver AGENT SENDER   (message text on standard input)\n";

int run(const std::vector<std::string>& argv) {
    const std::size_t argc = argv.size();
    const std::string_view command = argc > 1 ? std::string_view(argv[1]) : "";
    // The count includes the program name, so a hook given an extra argument gets the usage text
    // instead of running.
    if (command == "hook-check" && argc == 2) {
        vesk::set_note_prefix("vesk hook-check");
        return vesk::hook_check();
    }
    if (command == "hook-idle" && argc == 2) {
        vesk::set_note_prefix("vesk hook-idle");
        return vesk::hook_idle();
    }
    if (command == "deliver" && argc == 4) {
        vesk::set_note_prefix("vesk deliver");
        return vesk::deliver(argv[2], argv[3]);
    }
    std::fputs(usage, stderr);
    return vesk::exit_usage;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before anything opens a file: a closed descriptor 0 to 2 would be handed to the
    // next open, and notes could then land in that file.
    vesk::prepare_standard_streams();
    const std::vector<std::string> args = vesk::command_line_arguments(argc, argv);
    // Worked out outside the try block because the exit status after a caught exception depends on
    // it.
    const std::string_view command = args.size() > 1 ? std::string_view(args[1]) : "";
    const bool is_hook = command == "hook-check" || command == "hook-idle";
    try {
        return run(args);
    } catch (const std::exception& e) {
        vesk::note(std::string("unexpected error: ") + e.what());
    } catch (...) {
        vesk::note("unexpected error");
    }
    // After an exception a hook still returns exit_ok, so the note on standard error is the only
    // sign of it; `deliver` returns exit_failure, so its caller can tell.
    return is_hook ? vesk::exit_ok : vesk::exit_failure;
}
