#include "harness/core/live_registry.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace harness {

namespace {

struct Entry {
    LiveKind kind;
    std::function<void()> end;
};

// Never destroyed: workers may still retire their things while static
// destructors run at process exit.
struct Registry {
    // The gate: a count of pass holders and whether the watcher has closed
    // it. Not a reader-writer lock: those may let a steady stream of readers
    // hold the writer off, and the watcher must get in at once.
    std::mutex gate_mutex;
    std::condition_variable gate_changed;
    unsigned long passes_out = 0;
    bool gate_closed = false;
    // Timed, so that an exit forced while an owner removes a large sandbox
    // under it still ends the processes, or gives up.
    std::timed_mutex entries_mutex;
    std::map<unsigned long, Entry> entries;
    // Set once the clean-up has ended every process for good.
    std::atomic<bool> processes_ended{false};
    unsigned long next_id = 1;
};

Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

// Passes this thread holds: a nested request must not wait for a watcher
// that waits for this thread.
thread_local unsigned long passes_held_here = 0;

void end_all_of(std::map<unsigned long, Entry>& entries, LiveKind kind) {
    for (auto& [id, entry] : entries)
        if (entry.kind == kind && entry.end) entry.end();
}

}  // namespace

LiveRegistration::LiveRegistration(LiveRegistration&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

LiveRegistration& LiveRegistration::operator=(LiveRegistration&& other) noexcept {
    if (this != &other) {
        retire([] {});
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

LiveRegistration::~LiveRegistration() { retire([] {}); }

void LiveRegistration::retire(const std::function<void()>& finish) {
    if (id_ == 0) {
        finish();
        return;
    }
    Registry& live = registry();
    const std::lock_guard lock(live.entries_mutex);
    live.entries.erase(std::exchange(id_, 0));
    finish();
}

LiveCreationPass live_creation_gate() {
    LiveCreationPass pass;
    if (passes_held_here == 0) {
        Registry& live = registry();
        std::unique_lock lock(live.gate_mutex);
        // Once closed, the gate stays closed until the process ends.
        live.gate_changed.wait(lock, [&] { return !live.gate_closed; });
        ++live.passes_out;
    }
    ++passes_held_here;
    pass.held_ = true;
    return pass;
}

LiveCreationPass::LiveCreationPass(LiveCreationPass&& other) noexcept : held_(std::exchange(other.held_, false)) {}

LiveCreationPass::~LiveCreationPass() {
    if (!held_) return;
    if (--passes_held_here != 0) return;
    Registry& live = registry();
    const std::lock_guard lock(live.gate_mutex);
    if (--live.passes_out == 0) live.gate_changed.notify_all();
}

LiveRegistration register_live(LiveKind kind, std::function<void()> end) {
    Registry& live = registry();
    const std::lock_guard lock(live.entries_mutex);
    const unsigned long id = live.next_id++;
    live.entries.emplace(id, Entry{kind, std::move(end)});
    return LiveRegistration(id);
}

void end_everything_live() {
    Registry& live = registry();
    // Both locks are kept until the process ends: a creator waiting at the
    // gate or an owner waiting to retire must not go on with a thing that is
    // already ended (or about to be). Ending a tool before the owners are
    // held would let its case report the death as the tool's own failure.
    {
        std::unique_lock lock(live.gate_mutex);
        live.gate_closed = true;
        live.gate_changed.wait(lock, [&] { return live.passes_out == 0; });
    }
    live.entries_mutex.lock();
    end_all_of(live.entries, LiveKind::process);
    end_all_of(live.entries, LiveKind::adopted);
    live.processes_ended.store(true);
    end_all_of(live.entries, LiveKind::directory);
}

void end_live_processes_at_once(int patience_ms) {
    Registry& live = registry();
    if (live.processes_ended.load()) return;
    // Kept until the process ends, as in end_everything_live.
    if (!live.entries_mutex.try_lock_for(std::chrono::milliseconds(patience_ms))) return;
    end_all_of(live.entries, LiveKind::process);
    end_all_of(live.entries, LiveKind::adopted);
}

}  // namespace harness
