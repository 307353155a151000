// A runner program over small synthetic case tables, for the engine's
// end-to-end tests. DEMO_TABLE picks the table: "main" (default), "parallel",
// "stdio", "terminate", "abort", "crash", "interrupt" or "thread_end". Test-only variables: DEMO_LONG_RUNNING_MS shortens the
// long-running interval, DEMO_SLEEP_MS sets how long `sleeps` sleeps,
// DEMO_SLEEP_DONE_FILE names a file `sleeps` writes when it ends,
// DEMO_SPAWN_ERROR ("again" or "other") makes thread creation fail.
// After the run, "max running: N" on stderr tells how many cases ran at once;
// with DEMO_REPORT_THREADS set, "threads used: N" follows, the number of
// distinct OS threads the cases ran on.
//
// The "interrupt" table's one case stands in for a run whose clean-up takes
// its time: it registers a tool process and a sandbox with the interrupt
// clean-up, whose ending only appends "process ended" and "removing" (then,
// once DEMO_RELEASE_FILE exists, "removed") to DEMO_TRACE_FILE; with
// DEMO_HOLD=gate it holds the creation gate instead, so the clean-up waits
// before it ends anything. It appends "ready" and sleeps until the process
// ends.

// The "abort" table needs assert() in every build type.
#undef NDEBUG
#include <cassert>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <cwchar>

#include "harness/core/case.hpp"
#include "harness/core/check.hpp"
#include "harness/core/live_registry.hpp"
#include "harness/engine/runner.hpp"
#include "harness/engine/test_seams.hpp"

namespace {

std::atomic<int> running_now{0};
std::atomic<int> running_max{0};
std::mutex threads_mutex;
std::set<pid_t> threads_used;

// Counts the cases inside their functions at the same moment.
struct RunningMark {
    RunningMark() {
        const int now = ++running_now;
        int seen = running_max.load();
        while (now > seen && !running_max.compare_exchange_weak(seen, now)) {
        }
        const std::lock_guard lock(threads_mutex);
        threads_used.insert(gettid());
    }
    ~RunningMark() { --running_now; }
};

template <void (*Body)()>
void tracked() {
    RunningMark mark;
    Body();
}

int env_int(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

volatile int two = 2;

void expects_failure_any() { HC_FAIL("expected breakage"); }
void expects_failure_but_passes() {}
void expects_failure_text() { HC_FAIL("boom: disk on fire"); }
void expects_failure_text_mismatch() { HC_FAIL("something else broke"); }
void fails() { HC_ASSERT_EQ_MSG(two, 0, "hook-check should always exit {}", 0); }
void fails_with_output() {
    std::cout << "line on stdout\n";
    std::cerr << "line on stderr\n";
    HC_ASSERT(two + 1 == 4);
}
void not_run() { std::cout << "an ignored case ran\n"; }
void passes() {}
void prints() {
    std::cout << "hello from prints\n";
    std::cerr << "warning from prints\n";
}
void reports_os_thread_name() {
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::cout << "os thread name: " << name << "\n";
}
void sleeps() {
    pause_ms(env_int("DEMO_SLEEP_MS", 20));
    // Lets a test see that the case ran to its end before the process exited.
    if (const char* done = std::getenv("DEMO_SLEEP_DONE_FILE")) std::ofstream(done) << "done";
}
void throws() { throw std::runtime_error("disk full"); }
void short_nap() { pause_ms(30); }
// Every standard output and error facility but raw descriptors, in turns.
void prints_through_every_facility(std::string_view tag) {
    const std::string text(tag);
    const std::wstring wide(tag.begin(), tag.end());
    for (int i = 0; i < 100; ++i) {
        std::printf("printf %s %d\n", text.c_str(), i);
        std::fputs(("fputs " + text + "\n").c_str(), stderr);
        std::puts(("puts " + text).c_str());
        std::fprintf(stderr, "fprintf %s\n", text.c_str());
        std::wcout << L"wcout " << wide << L" \u00e9\n";
        std::wcerr << L"wcerr " << wide << L"\n";
        std::cout << "cout " << text << "\n";
        std::wprintf(L"wprintf %ls %d \u00e9\n", wide.c_str(), i);
        std::fputws((L"fputws " + wide + L"\n").c_str(), stderr);
        std::fwprintf(stderr, L"fwprintf %ls\n", wide.c_str());
        std::putwchar(L'\u00e9');
        std::fputwc(L'\n', stdout);
    }
}
void stdio_a() { prints_through_every_facility("a"); }
void stdio_b() { prints_through_every_facility("b"); }
void prints_then_terminates() {
    std::cout << "printed before terminate\n";
    std::terminate();
}
void prints_then_aborts() {
    std::printf("printed before abort\n");
    std::abort();
}
void prints_then_asserts() {
    std::cout << "printed before assert\n";
    assert(two == 3);
}
void exits_its_thread() {
    std::cout << "printed before pthread_exit\n";
    pthread_exit(nullptr);
}
void cancels_itself() {
    std::cout << "printed before cancelling\n";
    pthread_cancel(pthread_self());
    // The thread ends here. (Not at a blocking call such as a sleep: a thread
    // cancelled inside one of ThreadSanitizer's interceptors leaves that
    // runtime blind to its later locking.)
    pthread_testcancel();
    std::cout << "printed after the cancellation point\n";
}
// Cases that crash, each after writing one line.
void prints_before_the_crash() { std::cout << "printed before the crash\n"; }
volatile int zero = 0;
int* volatile nowhere = nullptr;
// The undefined-behaviour sanitizer would end these two itself, before the fault.
[[gnu::no_sanitize("undefined")]] void dereferences_null() {
    prints_before_the_crash();
    *nowhere = 1;
}
[[gnu::no_sanitize("undefined")]] void divides_by_zero() {
    prints_before_the_crash();
    two = two / zero;
}
[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth < zero) return 0;  // never: keeps the recursion from being unbounded in the compiler's eyes
    return recurse(depth + 1) + frame[0];
}
void overflows_the_stack() {
    prints_before_the_crash();
    two = recurse(0);
}
void executes_a_trap() {
    prints_before_the_crash();
    __builtin_trap();
}
// A read from a mapped page past the end of its (empty) file.
void reads_past_a_mapped_file() {
    prints_before_the_crash();
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return;
    const void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(file), 0);
    if (page == MAP_FAILED) return;
    two = *static_cast<const volatile char*>(page);
}

void append_line(const char* variable, std::string_view line) {
    const char* path = std::getenv(variable);
    if (path == nullptr) return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = std::string(line) + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

void slow_to_clean_up() {
    const bool hold_gate = std::string_view(std::getenv("DEMO_HOLD") ? std::getenv("DEMO_HOLD") : "") == "gate";
    static std::optional<harness::LiveCreationPass> held;
    static harness::LiveRegistration process;
    static harness::LiveRegistration sandbox;
    {
        const auto pass = harness::live_creation_gate();
        process = harness::register_live(harness::LiveKind::process, [] { append_line("DEMO_TRACE_FILE", "process ended"); });
        sandbox = harness::register_live(harness::LiveKind::directory, [] {
            append_line("DEMO_TRACE_FILE", "removing");
            const char* release = std::getenv("DEMO_RELEASE_FILE");
            while (release != nullptr && ::access(release, F_OK) != 0) pause_ms(5);
            append_line("DEMO_TRACE_FILE", "removed");
        });
    }
    if (hold_gate) held.emplace(harness::live_creation_gate());
    append_line("DEMO_TRACE_FILE", "ready");
    for (;;) pause_ms(1000);
}

// Cancellation asked for and never reached inside the case.
void cancels_itself_and_returns() {
    pthread_cancel(pthread_self());
}

constexpr std::string_view source = "tests/engine/runner_demo.cpp";

constexpr harness::CaseDescriptor make(std::string_view name, unsigned line, harness::CaseFunction function) {
    harness::CaseDescriptor descriptor;
    descriptor.name = name;
    descriptor.source_path = source;
    descriptor.start_line = line;
    descriptor.end_line = line;
    descriptor.start_col = 4;
    descriptor.end_col = 4 + static_cast<unsigned>(name.size());
    descriptor.function = function;
    return descriptor;
}

constexpr harness::CaseDescriptor expecting(harness::CaseDescriptor descriptor, std::string_view text = {}) {
    descriptor.expected_failure = text.empty()
        ? harness::ExpectedFailure{harness::ExpectedFailure::Mode::any, {}}
        : harness::ExpectedFailure{harness::ExpectedFailure::Mode::with_text, text};
    return descriptor;
}

constexpr harness::CaseDescriptor ignored(harness::CaseDescriptor descriptor, std::string_view message = {}) {
    descriptor.ignore = true;
    descriptor.ignore_message = message;
    descriptor.has_ignore_message = !message.empty();
    return descriptor;
}

// Sorted by name, as the runner expects its table.
constexpr std::array main_table{
    expecting(make("expects_failure_any", 10, tracked<expects_failure_any>)),
    expecting(make("expects_failure_but_passes", 20, tracked<expects_failure_but_passes>)),
    expecting(make("expects_failure_text", 30, tracked<expects_failure_text>), "disk on fire"),
    expecting(make("expects_failure_text_mismatch", 40, tracked<expects_failure_text_mismatch>), "disk on fire"),
    make("fails", 50, tracked<fails>),
    make("fails_with_output", 60, tracked<fails_with_output>),
    ignored(make("ignored_plain", 70, tracked<not_run>)),
    ignored(make("ignored_with_message", 80, tracked<not_run>), "needs a network"),
    make("passes", 90, tracked<passes>),
    make("prints", 100, tracked<prints>),
    make("reports_os_thread_name", 110, tracked<reports_os_thread_name>),
    make("sleeps", 120, tracked<sleeps>),
    make("throws", 130, tracked<throws>),
};

constexpr std::array parallel_table{
    make("nap_1", 10, tracked<short_nap>), make("nap_2", 20, tracked<short_nap>),
    make("nap_3", 30, tracked<short_nap>), make("nap_4", 40, tracked<short_nap>),
    make("nap_5", 50, tracked<short_nap>), make("nap_6", 60, tracked<short_nap>),
    make("nap_7", 70, tracked<short_nap>),
};

constexpr std::array stdio_table{
    make("stdio_a", 10, stdio_a),
    make("stdio_b", 20, stdio_b),
};

constexpr std::array terminate_table{
    make("prints_then_terminates", 10, prints_then_terminates),
};

constexpr std::array abort_table{
    make("prints_then_aborts", 10, prints_then_aborts),
    make("prints_then_asserts", 20, prints_then_asserts),
};

constexpr std::array crash_table{
    make("dereferences_null", 10, dereferences_null),
    make("divides_by_zero", 20, divides_by_zero),
    make("executes_a_trap", 30, executes_a_trap),
    make("overflows_the_stack", 40, overflows_the_stack),
    make("reads_past_a_mapped_file", 50, reads_past_a_mapped_file),
};

constexpr std::array interrupt_table{
    make("slow_to_clean_up", 10, slow_to_clean_up),
};

constexpr std::array thread_end_table{
    make("cancels_itself", 10, cancels_itself),
    make("cancels_itself_and_returns", 20, cancels_itself_and_returns),
    make("exits_its_thread", 30, exits_its_thread),
    make("nap_1", 40, short_nap),
    make("nap_2", 50, short_nap),
};

harness::CaseTable chosen_table() {
    const char* name = std::getenv("DEMO_TABLE");
    const std::string_view table = name != nullptr ? name : "main";
    if (table == "parallel") return parallel_table;
    if (table == "terminate") return terminate_table;
    if (table == "stdio") return stdio_table;
    if (table == "abort") return abort_table;
    if (table == "thread_end") return thread_end_table;
    if (table == "crash") return crash_table;
    if (table == "interrupt") return interrupt_table;
    return main_table;
}

}  // namespace

int main(int argc, char** argv) {
    // A crashing case would otherwise leave a core file (slow to write, and litter).
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (const char* ms = std::getenv("DEMO_LONG_RUNNING_MS"))
        harness::engine::set_long_running_interval_for_tests(std::chrono::milliseconds(std::atoi(ms)));
    if (const char* spawn = std::getenv("DEMO_SPAWN_ERROR"))
        harness::engine::fail_thread_spawns_for_tests(std::string_view(spawn) == "again"
                                                          ? std::errc::resource_unavailable_try_again
                                                          : std::errc::not_enough_memory);
    const int status = harness::engine::run_main(argc, argv, chosen_table());
    std::cerr << "max running: " << running_max.load() << "\n";
    if (std::getenv("DEMO_REPORT_THREADS") != nullptr) {
        const std::lock_guard lock(threads_mutex);
        std::cerr << "threads used: " << threads_used.size() << "\n";
    }
    return status;
}
