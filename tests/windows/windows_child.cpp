// Test child for the Windows process layer, one behaviour per mode (the first
// argument). It reads and writes through the Windows handles in binary, so
// every byte the parent sends or expects comes through untranslated.
//   echo        copies standard input to standard output; reports its other
//               arguments ("arg:<text>") and environment ("env:<NAME=value>")
//               on standard error, in UTF-8
//   flood       writes 1.5 MiB to standard output and standard error in
//               alternating 8 KiB chunks (chunk i filled with 'a' + i % 26)
//   exit3       exits with code 3
//   crash       dies by an access violation, without an error dialog
//   close-stdin closes its standard input at once, then sleeps a little so
//               the parent's write meets a closed pipe
//   linger      starts a copy of itself in mode "sleep" that inherits its
//               standard output and error, prints "grandchild:<pid>" and
//               exits at once, leaving the copy holding both pipes
//   sleep       sleeps for two minutes
//   hook-check  (started as a tool by the hook runner) prints its own command
//               line's first argument and the sandbox's settings.json
#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string text(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), needed, nullptr,
                          nullptr);
    return text;
}

bool write_all(DWORD which, std::string_view bytes) {
    const HANDLE handle = ::GetStdHandle(which);
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

std::string read_all(HANDLE handle) {
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    return content;
}

int echo(int argc, wchar_t** argv) {
    std::string report;
    for (int i = 2; i < argc; ++i) report += "arg:" + utf8(argv[i]) + "\n";
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1)
            report += "env:" + utf8(entry) + "\n";
        ::FreeEnvironmentStringsW(block);
    }
    const std::string input = read_all(::GetStdHandle(STD_INPUT_HANDLE));
    write_all(STD_OUTPUT_HANDLE, input);
    write_all(STD_ERROR_HANDLE, report);
    return 0;
}

int flood() {
    read_all(::GetStdHandle(STD_INPUT_HANDLE));
    static char chunk[8192];
    for (int i = 0; i < 192; ++i) {
        std::memset(chunk, 'a' + i % 26, sizeof chunk);
        for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
            if (!write_all(which, std::string_view(chunk, sizeof chunk))) return 1;
    }
    return 0;
}

int crash() {
    read_all(::GetStdHandle(STD_INPUT_HANDLE));
    // No "program has stopped working" dialog, no debugger: the exit code is
    // what is being tested.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

int close_stdin() {
    ::CloseHandle(::GetStdHandle(STD_INPUT_HANDLE));
    ::Sleep(200);
    return 0;
}

int leave_grandchild(wchar_t** argv) {
    read_all(::GetStdHandle(STD_INPUT_HANDLE));
    std::wstring line = L"\"" + std::wstring(argv[0]) + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return 2;
    write_all(STD_OUTPUT_HANDLE, "grandchild:" + std::to_string(info.dwProcessId) + "\n");
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return 0;
}

int hook_check(wchar_t** argv) {
    read_all(::GetStdHandle(STD_INPUT_HANDLE));
    wchar_t home[32768];
    const DWORD length = ::GetEnvironmentVariableW(L"HOME", home, 32768);
    std::string report = "argv0:" + utf8(argv[0]) + "\n";
    const std::wstring settings = std::wstring(home, length) + L"\\.claude\\settings.json";
    const HANDLE file = ::CreateFileW(settings.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    report += "settings:" + read_all(file) + "\n";
    ::CloseHandle(file);
    write_all(STD_OUTPUT_HANDLE, report);
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::wstring_view mode = argc > 1 ? argv[1] : L"";
    if (mode == L"echo") return echo(argc, argv);
    if (mode == L"flood") return flood();
    if (mode == L"exit3") return (read_all(::GetStdHandle(STD_INPUT_HANDLE)), 3);
    if (mode == L"crash") return crash();
    if (mode == L"close-stdin") return close_stdin();
    if (mode == L"linger") return leave_grandchild(argv);
    if (mode == L"sleep") return (::Sleep(120'000), 0);
    if (mode == L"hook-check") return hook_check(argv);
    return 100;
}
