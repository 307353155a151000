// Contention benchmark for the reference vesk: D deliverers send M messages each, one
// process after another, while two hook-check loops drain the spool. Prints throughput,
// latency percentiles, and the three numbers that must be zero: failed deliveries, lost
// messages and messages shown twice.
//
// usage: contention VESK_EXE [DELIVERERS [MESSAGES_EACH]]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Spawns a new tool process for every delivery and every check, from threads that share one
// scratch home. Each run returns its exit code, output and duration, which the threads add to
// vectors, counters and a marker map under one mutex. Each message body carries its own marker, so
// counting markers in the checks' output shows which messages never appeared and which appeared
// more than once. The two environments are built before the threads start and must outlive them,
// since the threads pass raw pointers into them.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
    int code = -1;
    std::string out;
    double millis = 0;
};

// Runs the tool with `input` on standard input and collects its standard output.
Outcome run(const std::vector<std::string>& args, const std::string& input, char** envp) {
    const auto start = Clock::now();
    int in[2], out[2];
    // Other threads spawn at the same time, so both pipes need O_CLOEXEC: a foreign child holding
    // a write end would delay end of file here until it exits. The dup2 copies made for the
    // intended child do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    (void)!::write(in[1], input.data(), input.size());  // a few bytes: never blocks
    ::close(in[1]);
    Outcome outcome;
    char buffer[65536];
    // Output is read to its end before waitpid, because a child blocked on a full pipe would never
    // exit.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) outcome.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal is kept apart from ordinary exit codes as the shell does it: signal 9
    // gives 137.
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return outcome;
}

// Inherited values are dropped first so that no name appears twice. An empty session leaves
// VESK_SESSION_ID out altogether rather than setting it to nothing.
std::vector<std::string> environment_with(const std::string& home, const std::string& session) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("RYX_HOME=", 0) != 0 && text.rfind("VESK_SESSION_ID=", 0) != 0) entries.push_back(text);
    }
    entries.push_back("RYX_HOME=" + home);
    if (!session.empty()) entries.push_back("VESK_SESSION_ID=" + session);
    return entries;
}

// The result borrows the strings' buffers, so `texts` must stay alive and unchanged while it is in
// use. The closing null is the end mark posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Picks the nearest rank without interpolating: for five values, p90 gives 0.9 * 4 + 0.5 = 4.1, so
// index 4, the largest. The copy is sorted, leaving the caller's order alone.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void count_markers(const std::string& out, std::map<std::string, int>& seen) {
    for (auto at = out.find("[m-"); at != std::string::npos; at = out.find("[m-", at + 1)) {
        const auto end = out.find(']', at);
        // The key keeps both brackets, as in "[m-3-12]", and must match the text main rebuilds
        // when it looks for lost messages.
        ++seen[out.substr(at, end - at + 1)];
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: contention VESK_EXE [DELIVERERS [MESSAGES_EACH]]\n");
        return 2;
    }
    const std::string vesk = argv[1];
    const int deliverers = argc > 2 ? std::atoi(argv[2]) : 20;
    const int each = argc > 3 ? std::atoi(argv[3]) : 500;

    const char* tmp = std::getenv("TMPDIR");
    std::string scratch = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vesk-contention-XXXXXX";
    // mkdtemp fills in the X characters in place, so `home` can only be derived after it.
    if (::mkdtemp(scratch.data()) == nullptr) return 1;
    const std::string home = scratch + "/.ryx";
    const std::string session = "bench-session";
    std::filesystem::create_directories(home + "/veskery/bench-agent/inbox");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before any tool starts.
    std::ofstream(home + "/veskery/bench-agent/info.json") << R"({"vesk_id":"bench-agent","session_id":"bench-session"})";

    auto deliver_env_texts = environment_with(home, "");
    auto check_env_texts = environment_with(home, session);
    auto deliver_env = pointers(deliver_env_texts);
    auto check_env = pointers(check_env_texts);

    std::mutex lock;
    std::vector<double> deliver_millis, check_millis;
    std::map<std::string, int> seen;
    int failures = 0, check_failures = 0;
    std::atomic<int> deliverers_left{deliverers};

    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < 2; ++c) {
        threads.emplace_back([&] {
            while (deliverers_left.load() > 0) {
                auto outcome = run({vesk, "hook-check"}, "", check_env.data());
                // Locked only after the run has ended; holding it during the run would serialise
                // the processes and remove the contention being measured.
                std::lock_guard guard(lock);
                check_millis.push_back(outcome.millis);
                if (outcome.code != 0) ++check_failures;
                count_markers(outcome.out, seen);
            }
        });
    }
    for (int d = 0; d < deliverers; ++d) {
        threads.emplace_back([&, d] {
            for (int m = 0; m < each; ++m) {
                const std::string body = "[m-" + std::to_string(d) + "-" + std::to_string(m) + "]\n";
                auto outcome = run({vesk, "deliver", "bench-agent", "bench-sender"}, body, deliver_env.data());
                std::lock_guard guard(lock);
                deliver_millis.push_back(outcome.millis);
                if (outcome.code != 0) ++failures;
            }
            // Comes after the deliverer's last message, so the check loops keep running while any
            // deliverer still has work.
            deliverers_left.fetch_sub(1);
        });
    }
    for (auto& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Collects messages delivered after the loops' last checks, which would otherwise count as
    // lost. All threads have joined, so no lock is needed.
    count_markers(run({vesk, "hook-check"}, "", check_env.data()).out, seen);

    const int total = deliverers * each;
    int lost = 0, duplicated = 0;
    for (int d = 0; d < deliverers; ++d) {
        for (int m = 0; m < each; ++m) {
            // Indexing a missing marker yields 0, which marks it lost. A message seen three times
            // adds one to `duplicated`, not two.
            const int times = seen["[m-" + std::to_string(d) + "-" + std::to_string(m) + "]"];
            if (times == 0) ++lost;
            if (times > 1) ++duplicated;
        }
    }
    std::printf("deliverers=%d messages_each=%d total=%d wall_s=%.2f throughput_msgs_per_s=%.0f\n", deliverers, each,
                total, seconds, total / seconds);
    std::printf("deliver_ms p50=%.1f p90=%.1f p99=%.1f max=%.1f\n", percentile(deliver_millis, 50),
                percentile(deliver_millis, 90), percentile(deliver_millis, 99), percentile(deliver_millis, 100));
    std::printf("hook_check_ms p50=%.1f p90=%.1f p99=%.1f max=%.1f runs=%zu\n", percentile(check_millis, 50),
                percentile(check_millis, 90), percentile(check_millis, 99), percentile(check_millis, 100),
                check_millis.size());
    std::printf("failed=%d hook_check_failed=%d lost=%d duplicated=%d\n", failures, check_failures, lost, duplicated);
    std::error_code ignored;
    // With an error_code, a failed removal is not thrown and leaves the exit status to the counts
    // alone.
    std::filesystem::remove_all(scratch, ignored);
    return failures == 0 && check_failures == 0 && lost == 0 && duplicated == 0 ? 0 : 1;
}
