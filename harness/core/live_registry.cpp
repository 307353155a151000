#include "harness/core/live_registry.hpp"

#include <map>
#include <utility>
#include <vector>

namespace harness {

namespace {

struct Entry {
    LiveKind kind;
    std::function<void()> end;
};

// Never destroyed: workers may still retire their things while static
// destructors run at process exit.
struct Registry {
    std::shared_mutex gate;
    std::mutex entries_mutex;
    std::map<unsigned long, Entry> entries;
    unsigned long next_id = 1;
};

Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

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

std::shared_lock<std::shared_mutex> live_creation_gate() { return std::shared_lock(registry().gate); }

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
    // already ended (or about to be).
    live.gate.lock();
    live.entries_mutex.lock();
    end_all_of(live.entries, LiveKind::process);
    end_all_of(live.entries, LiveKind::directory);
}

}  // namespace harness
