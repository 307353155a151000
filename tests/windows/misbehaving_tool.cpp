// A stand-in for the tool that misbehaves the same way on every command, for
// running the real harness against it under Windows: the failure texts the
// harness gives for a crashing tool and for a flood of output must come
// through the Windows process layer exactly as they do on POSIX.
//   crash  (MISBEHAVE_CRASH defined) takes its input, then dies by an access
//          violation (no error dialog)
//   sleep  (MISBEHAVE_SLEEP defined) takes its input, then sleeps until ended
//   loud   (otherwise) prints 1 MiB of 'x' on standard output and 1 MiB of 'y' on
//          standard error, then exits 0
#include <windows.h>

#include <string>

namespace {

void drain_input() {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
}

void write_all(DWORD which, const std::string& bytes) {
    const char* at = bytes.data();
    DWORD left = static_cast<DWORD>(bytes.size());
    while (left > 0) {
        DWORD written = 0;
        if (!::WriteFile(::GetStdHandle(which), at, left, &written, nullptr)) return;
        at += written;
        left -= written;
    }
}

}  // namespace

#if defined(MISBEHAVE_CRASH)
constexpr bool crashes = true;
#else
constexpr bool crashes = false;
#endif
#if defined(MISBEHAVE_SLEEP)
constexpr bool sleeps = true;
#else
constexpr bool sleeps = false;
#endif

int main() {
    drain_input();
    if constexpr (sleeps) {
        for (;;) ::Sleep(INFINITE);
    } else if constexpr (crashes) {
        ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else {
        write_all(STD_OUTPUT_HANDLE, std::string(1 << 20, 'x'));
        write_all(STD_ERROR_HANDLE, std::string(1 << 20, 'y'));
    }
    return 0;
}
