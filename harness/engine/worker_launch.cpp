#include "harness/engine/worker_launch.hpp"

#include <system_error>
#include <utility>

#include "harness/engine/failure_report.hpp"
#include "harness/engine/test_seams.hpp"
#include "harness/engine/thread_identity.hpp"

namespace harness::engine {

WorkerPool::WorkerPool(std::size_t limit, std::shared_ptr<Completions> channel)
    : limit_(limit), channel_(std::move(channel)) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::launch(std::size_t index, const CaseDescriptor& descriptor, const ExecutionSettings& settings,
                        bool run_tests) {
    if (!run_tests || descriptor.ignore) {
        channel_->send(Completion{index, report::Outcome::ignored(), std::nullopt, {}});
        return;
    }
    {
        std::unique_lock lock(mutex_);
        // A worker that is idle, or will be once it is back from the case it
        // has just completed, takes the case from the queue.
        if (idle_ > jobs_.size() || live_ >= limit_) {
            jobs_.push_back(Job{index, descriptor, settings});
            lock.unlock();
            wake_.notify_one();
            return;
        }
        try {
            if (const std::optional<std::errc> injected = injected_spawn_error())
                throw std::system_error(std::make_error_code(*injected));
            // Queued before the thread exists; whichever worker is free first
            // takes it. Taken back if the thread cannot be made: the lock is
            // still held, so nobody can have taken it yet.
            jobs_.push_back(Job{index, descriptor, settings});
            try {
                threads_.emplace_back([this] { work(); });
            } catch (...) {
                jobs_.pop_back();
                throw;
            }
            ++live_;
            return;
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::resource_unavailable_try_again) {
                lock.unlock();
                raise_runner_failure(std::string("failed to spawn thread to run test: ") + error.what());
            }
        }
    }
    // On the collecting thread, which keeps its own name. Should the case end
    // this thread, nobody is left to report it: its output and the note go
    // out now, and run_main ends the process once the run has unwound.
    channel_->send(execute_case(index, descriptor, settings, [](Completion completion) {
        write_all_to_stdout(completion.output + "note: " + completion.outcome.note + "\n");
    }));
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [&] { return !jobs_.empty() || closing_; });
        --idle_;
        if (jobs_.empty()) return;  // closing, and nothing left to run
        const Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        run(job);
        lock.lock();
    }
}

void WorkerPool::run(const Job& job) {
    name_current_thread(job.descriptor.name);
    channel_->send(execute_case(job.index, job.descriptor, job.settings, [this](Completion completion) {
        // No longer counted before the collector hears of it: the case it
        // then starts must find room for a new worker, not wait in the queue
        // for this one.
        {
            std::lock_guard lock(mutex_);
            --live_;
        }
        channel_->send(std::move(completion));
    }));
}

}  // namespace harness::engine
