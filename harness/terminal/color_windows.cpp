/*
 * Drives colour through the text attributes of the standard output console. ConsoleTerminal reads
 * current() once when it is built and then calls set() around each coloured word, so StdoutConsole
 * holds only the handle.
 */
#include "harness/terminal/color_console.hpp"

#include <windows.h>

#include "harness/terminal/console_terminal.hpp"

namespace harness::terminal {

namespace {

class StdoutConsole final : public ConsoleAttributes {
public:
    StdoutConsole() : handle_(::GetStdHandle(STD_OUTPUT_HANDLE)) {}

    std::optional<std::uint16_t> current() override {
        CONSOLE_SCREEN_BUFFER_INFO info;
        // The handle is null when the process has no standard output; nullopt then makes
        // ConsoleTerminal start from console_default_attributes.
        if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(handle_, &info))
            return std::nullopt;
        return static_cast<std::uint16_t>(info.wAttributes);
    }

    void set(std::uint16_t attributes) override {
        // Output that is no console (a pipe, a file) refuses; it gets plain text.
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::SetConsoleTextAttribute(handle_, attributes);
    }

private:
    HANDLE handle_;
};

}  // namespace

std::unique_ptr<Terminal> open_console_terminal() {
    return std::make_unique<ConsoleTerminal>(std::make_unique<StdoutConsole>());
}

bool stdout_is_terminal() {
    DWORD mode = 0;
    const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // GetConsoleMode fails for pipes and files, which tells them from a console.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace harness::terminal
