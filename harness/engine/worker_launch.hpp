#pragma once
// Handing cases to worker threads. A worker that has finished its case takes
// the next one, renamed after it, so a run creates as many threads as cases
// may run at once (and one more for each case that ends its thread) rather
// than one per case: on a busy or virtualised machine creating and ending a
// thread costs about as much as a short case's own work.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "harness/core/case.hpp"
#include "harness/engine/case_execution.hpp"
#include "harness/engine/completion_channel.hpp"

namespace harness::engine {

using Completions = CompletionChannel<Completion>;

class WorkerPool {
public:
    // At most `limit` workers exist at once; every completion goes to
    // `channel`. A worker whose case ends its thread is replaced.
    WorkerPool(std::size_t limit, std::shared_ptr<Completions> channel);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Lets every case handed over run to its end, then joins the workers: a
    // case abandoned by an exiting process would leave its sandbox behind.
    ~WorkerPool();

    // Starts the case and arranges for exactly one completion. Ignored cases,
    // and every case when tests are not to be run, complete at once as
    // ignored on no thread. Otherwise an idle worker takes the case, or a new
    // one while fewer than `limit` exist; the caller keeps at most `limit`
    // cases running, so a case queued behind a busy pool waits only for a
    // worker that has sent its completion and is on its way back. When the
    // system refuses a new thread for now, the case runs on the calling
    // thread before this returns; any other spawn error raises a
    // RunnerFailure. The pool keeps its own copy of the descriptor.
    void launch(std::size_t index, const CaseDescriptor& descriptor, const ExecutionSettings& settings,
                bool run_tests);

private:
    struct Job {
        std::size_t index;
        CaseDescriptor descriptor;
        ExecutionSettings settings;
    };

    void work();
    void run(const Job& job);

    const std::size_t limit_;
    const std::shared_ptr<Completions> channel_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::size_t idle_ = 0;
    std::size_t live_ = 0;  // workers that have not ended; threads_ holds the ended ones too
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace harness::engine
