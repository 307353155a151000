/*
 * Drives a run from selection to verdict. The calling thread selects and perhaps shuffles the
 * cases, launches them into a worker pool, and takes their completions from a shared channel; the
 * log, the report and the tally are updated on that thread alone. With one worker it launches and
 * waits in turn; with more it keeps the workers filled and also wakes to report cases that run
 * long. Cases are known by their index in the final order, which ties launches, completions and
 * warnings together.
 */
#include "harness/engine/run_driver.hpp"

#include <chrono>
#include <deque>
#include <memory>
#include <set>

#include "harness/report/log_line.hpp"
#include "harness/engine/failure_report.hpp"
#include "harness/engine/selection.hpp"
#include "harness/engine/shuffle.hpp"
#include "harness/engine/test_seams.hpp"
#include "harness/engine/worker_launch.hpp"

namespace harness::engine {

namespace {

using Clock = std::chrono::steady_clock;

// An explicit seed wins even when shuffling was not asked for by itself. No value means the cases
// keep their selected order.
std::optional<std::uint64_t> choose_seed(const RunOptions& options) {
    if (options.shuffle_seed) return options.shuffle_seed;
    if (!options.shuffle) return std::nullopt;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        raise_runner_failure("Failed to get system time: the system time lies before 1970-01-01 00:00:00 UTC");
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

// Lists the outcomes that let the run go on, so a kind not named here stops it.
bool stops_fail_fast(const report::Outcome& outcome) {
    return outcome.kind != report::Outcome::Kind::ok && outcome.kind != report::Outcome::Kind::ignored &&
           outcome.kind != report::Outcome::Kind::measured;
}

// The started, not yet completed cases.
class RunningSet {
public:
    void add(std::size_t index) { indices_.insert(index); }
    bool contains(std::size_t index) const { return indices_.contains(index); }
    std::size_t size() const { return indices_.size(); }
    bool empty() const { return indices_.empty(); }
    void complete(std::size_t index) { indices_.erase(index); }

private:
    std::set<std::size_t> indices_;
};

struct WarningEntry {
    std::size_t index;
    Clock::time_point due;
};

class Run {
public:
    // The pool takes the channel here, so channel_ must stay declared before pool_: members are
    // initialised in declaration order, whatever this list says.
    Run(const RunOptions& options, std::size_t workers, report::RunFormatter& formatter, terminal::OutputSink* log)
        : options_(options), workers_(workers), formatter_(formatter), log_(log), pool_(workers, channel_) {
        settings_.capture = !options.nocapture;
        settings_.time_options = options.time_options;
    }

    bool execute(CaseTable table) {
        // Taken before the selection, so the elapsed time covers selecting and shuffling as well.
        const Clock::time_point started = Clock::now();
        Selection selection = select_cases(table, options_);
        tally_.filtered_out = selection.filtered_out;
        tally_.show_output = options_.show_output;
        const std::optional<std::uint64_t> seed = choose_seed(options_);
        tally_.total = selection.cases.size();
        formatter_.run_start(selection.cases.size(), seed);
        cases_ = std::move(selection.cases);
        // From here on an index means a position in this order, so cases_ must not be reordered
        // once a case has started.
        if (seed) shuffle_cases(cases_, *seed);

        if (workers_ == 1) run_one_at_a_time();
        else run_several_at_once();

        tally_.elapsed = std::chrono::duration_cast<report::Duration>(Clock::now() - started);
        // A run stopped by fail-fast is also finished here, with a tally that lacks the results of
        // the abandoned cases.
        return formatter_.run_finish(tally_);
    }

private:
    void start(std::size_t index) {
        // Announced and entered as running before the launch, so both are done by the time the
        // case can complete.
        formatter_.case_start(cases_[index]);
        running_.add(index);
        pool_.launch(index, cases_[index], settings_, options_.run_tests);
    }

    // Returns whether fail-fast ends the run here.
    bool handle_result(Completion& completion) {
        const CaseDescriptor& descriptor = cases_[completion.index];
        if (log_ != nullptr) log_->write(report::log_line(descriptor, completion.outcome, completion.elapsed));
        // The formatter gets the output before the tally takes it over by move, and sees the tally
        // as it stood before this case.
        formatter_.case_result(descriptor, completion.outcome, completion.elapsed, completion.output, tally_);
        tally_.record(descriptor, completion.outcome, std::move(completion.output));
        return options_.fail_fast && stops_fail_fast(completion.outcome);
    }

    // This path queues no warnings, so long-running cases are not reported with one worker.
    void run_one_at_a_time() {
        for (std::size_t index = 0; index < cases_.size(); ++index) {
            start(index);
            Completion completion = channel_->receive();
            running_.complete(completion.index);
            if (handle_result(completion)) return;
        }
    }

    void run_several_at_once() {
        std::size_t next = 0;
        while (next < cases_.size() || !running_.empty()) {
            // Free places are refilled before each wait. With 2 workers and 3 cases, 0 and 1
            // start; if 1 completes first, 2 starts while 0 is still running.
            while (running_.size() < workers_ && next < cases_.size()) {
                const std::size_t index = next++;
                start(index);
                warnings_.push_back({index, Clock::now() + long_running_interval()});
            }
            Completion completion = wait_for_completion();
            running_.complete(completion.index);
            if (handle_result(completion)) return;
        }
    }

    // Waits no longer than the oldest warning's due time, then goes round again if no case has
    // completed. With no warnings queued there is nothing to wake for, so the wait is unbounded.
    Completion wait_for_completion() {
        for (;;) {
            std::optional<Completion> completion =
                warnings_.empty() ? channel_->receive() : channel_->receive_until(warnings_.front().due);
            // Done before a completion is handed back, while its case still counts as running: a
            // case that finishes just past its time gets its warning first, then its result.
            warn_overdue();
            if (completion) return std::move(*completion);
        }
    }

    // The queue is in start order, so only its front can be due.
    void warn_overdue() {
        const Clock::time_point now = Clock::now();
        while (!warnings_.empty() && warnings_.front().due <= now) {
            const std::size_t index = warnings_.front().index;
            warnings_.pop_front();
            // Entries of completed cases stay queued until due and are dropped here without a
            // word.
            if (running_.contains(index)) formatter_.long_running(cases_[index]);
        }
    }

    const RunOptions& options_;
    const std::size_t workers_;
    report::RunFormatter& formatter_;
    terminal::OutputSink* log_;
    ExecutionSettings settings_;
    report::RunTally tally_;
    std::vector<CaseDescriptor> cases_;
    std::shared_ptr<Completions> channel_ = std::make_shared<Completions>();
    RunningSet running_;
    std::deque<WarningEntry> warnings_;
    // Last, so it is joined first: cases abandoned by fail-fast end while
    // everything above is still there.
    WorkerPool pool_;
};

}  // namespace

// Needs at least one worker: with 0 the loop would wait for a completion although no case had been
// launched.
bool run_cases(CaseTable table, const RunOptions& options, std::size_t workers, report::RunFormatter& formatter,
               terminal::OutputSink* log) {
    Run run(options, workers, formatter, log);
    // The report is finished inside execute; destroying run afterwards joins the pool, so this can
    // return later than the verdict is printed.
    return run.execute(table);
}

}  // namespace harness::engine
