#pragma once
// The multi-producer queue from workers to the collecting thread. The
// collector blocks; its wait is bounded only by a deadline it chooses.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace harness::engine {

template <typename T>
class CompletionChannel {
public:
    using Clock = std::chrono::steady_clock;

    // Any thread. Never blocks beyond the queue's lock.
    void send(T item) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(item));
        }
        ready_.notify_one();
    }

    // Waits until an item is there and takes the oldest.
    T receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        return pop(lock);
    }

    // Waits until an item is there or `deadline` has passed; nullopt on the latter.
    std::optional<T> receive_until(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return std::nullopt;
        return pop(lock);
    }

private:
    T pop(std::unique_lock<std::mutex>&) {
        T item = std::move(queue_.front());
        queue_.pop_front();
        return item;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> queue_;
};

}  // namespace harness::engine
