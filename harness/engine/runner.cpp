#include "harness/engine/runner.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "harness/core/failure.hpp"
#include "harness/core/standard_error.hpp"
#include "harness/options/options.hpp"
#include "harness/terminal/color.hpp"
#include "harness/report/formatter.hpp"
#include "harness/terminal/output_sink.hpp"
#include "harness/engine/abort_flush.hpp"
#include "harness/engine/backtrace.hpp"
#include "harness/engine/capture.hpp"
#include "harness/engine/failure_report.hpp"
#include "harness/engine/forced_unwind.hpp"
#include "harness/engine/interrupt_watch.hpp"
#include "harness/engine/listing_driver.hpp"
#include "harness/engine/orphan_adoption.hpp"
#include "harness/engine/process_hygiene.hpp"
#include "harness/engine/process_start.hpp"
#include "harness/engine/run_driver.hpp"
#include "harness/engine/worker_count.hpp"

namespace harness::engine {

namespace {

constexpr int status_success = 0;
constexpr int status_failure = 101;

// The log file, created (or truncated) for one run or listing.
class LogFile {
public:
    explicit LogFile(const std::optional<std::string>& path) {
        if (!path) return;
        auto fd = terminal::create_output_file(*path);
        if (!fd) throw terminal::OutputError{std::move(fd.error())};
        fd_ = *fd;
        sink_.emplace(fd_);
    }
    ~LogFile() {
        if (fd_ >= 0) terminal::close_output_file(fd_);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    terminal::OutputSink* sink() { return sink_ ? &*sink_ : nullptr; }

private:
    int fd_ = -1;
    std::optional<terminal::FdSink> sink_;
};

std::size_t longest_name(CaseTable table) {
    std::size_t longest = 0;
    for (const CaseDescriptor& descriptor : table) longest = std::max(longest, descriptor.name.size());
    return longest;
}

int list(CaseTable table, const RunOptions& options) {
    terminal::FdSink out;
    const std::unique_ptr<report::ListingFormatter> formatter = report::make_listing_formatter(out, options.style);
    LogFile log(options.logfile);
    engine::list_cases(table, options, *formatter, log.sink());
    return status_success;
}

int run(CaseTable table, const RunOptions& options, const EnvLookup& env) {
    // Only a run makes tool processes and sandboxes for an interrupt to clean
    // up; a listing or the help keeps the default actions and starts no
    // thread. Still on the main thread alone here, as the watch needs.
    engine::start_interrupt_watch();
    // Whatever the tools leave running is ended when the run ends (or by the
    // interrupt clean-up).
    const engine::OrphanAdoption orphans;
    // Before anything reaches standard output: a bad setting must stop the
    // process with nothing printed.
    const std::size_t workers = engine::worker_count(options, env);
    const bool capture_on = !options.nocapture;
    std::unique_ptr<terminal::Terminal> terminal;
    if (terminal::color_enabled(options.color, capture_on, terminal::stdout_is_terminal()))
        terminal = terminal::open_stdout_terminal(env);

    terminal::FdSink out;
    report::FormatterSettings settings;
    settings.terminal = terminal.get();
    settings.several_workers = workers > 1;
    settings.max_name_length = longest_name(table);
    settings.time_options = options.time_options;
    const std::unique_ptr<report::RunFormatter> formatter = report::make_run_formatter(out, options.style, settings);
    LogFile log(options.logfile);

    if (capture_on) {
        engine::install_terminate_flush();
        engine::install_abort_flush();
    }
    // With capture off the case's output is already out; the case's name and
    // the signal still are not.
    engine::install_crash_flush();
    return engine::run_cases(table, options, workers, *formatter, log.sink()) ? status_success : status_failure;
}

int dispatch(const harness::options::ParseOutcome& parsed, CaseTable table, const EnvLookup& env) {
    if (!parsed) {
        const harness::options::OptionsError& error = parsed.error();
        if (error.kind == harness::options::OptionsError::Kind::setting) engine::raise_runner_failure(error.message);
        write_stderr("error: " + error.message + "\n");
        return status_failure;
    }
    return std::visit(
        [&](const auto& command) -> int {
            using T = std::decay_t<decltype(command)>;
            if constexpr (std::is_same_v<T, harness::options::HelpRequested>) {
                terminal::FdSink out;
                out.write(command.text);
                return status_success;
            } else {
                return command.list ? list(table, command) : run(table, command, env);
            }
        },
        *parsed);
}

}  // namespace

// No null check: the C++ runtime hands a thread's forced unwinding to its
// handler as a null reference, which the sanitizer would take for a fault.
__attribute__((no_sanitize("null"))) int run_main(int argc, char** argv, CaseTable table) {
    // Before anything is opened or any thread exists.
    engine::settle_process_basics();
    // Always in place, capture or not: uncaptured case output is then
    // flushed per write and keeps its place among the report's lines.
    engine::install_capture_streams();
    set_failure_observer(engine::note_failure_site);

    const std::vector<std::string> args = start_process(argc, argv);
    const EnvLookup env = harness::options::process_env();
    // Any value but "0" asks for backtraces, whether or not it is UTF-8.
    const std::optional<EnvValue> backtrace = env(env_backtrace);
    enable_backtraces(backtrace && backtrace->value != "0");
    try {
        return dispatch(harness::options::parse_options(args, env), table, env);
    } catch (const engine::RunnerFailure& failure) {
        engine::report_failure(failure.failure);
        return status_failure;
    } catch (const terminal::OutputError& error) {
        write_stderr("error: io error when listing tests: " + error.error.describe() + "\n");
        return status_failure;
    } catch (ForcedUnwind&) {
        // A case run on this thread (no worker could be made) ended it. The
        // run has unwound, its cases ended and their sandboxes removed; the
        // thread's end must not go on, or the process would linger without a
        // collector, or end with status 0 as its last thread.
        write_stderr("error: a case ended the thread that collects the results (thread exit or cancellation); "
                     "the run cannot go on\n");
        std::_Exit(status_failure);
    }
}

}  // namespace harness::engine
