#pragma once
// The things a run must not leave behind when it is interrupted: the tool
// processes still running and the sandboxes still on disk. Whoever creates
// one registers how to end it; the interrupt watcher ends them all before the
// process dies. Platform-neutral: the ending itself is the owner's code.

#include <functional>

namespace harness {

enum class LiveKind {
    process,    // ended first, so nothing writes into a directory being removed
    adopted,    // what the ended processes left behind (orphans the run adopted)
    directory,  // removed once every process is gone
};

// One registered thing. Move-only; dropping it unregisters without ending.
class LiveRegistration {
public:
    LiveRegistration() = default;
    LiveRegistration(LiveRegistration&& other) noexcept;
    LiveRegistration& operator=(LiveRegistration&& other) noexcept;
    LiveRegistration(const LiveRegistration&) = delete;
    LiveRegistration& operator=(const LiveRegistration&) = delete;
    ~LiveRegistration();

    // Unregisters and runs `finish` as one step with respect to the watcher:
    // the watcher never ends a thing whose owner is finishing it, and the
    // owner never finishes a thing the watcher is ending. Use it for the last
    // act that makes the thing's identity invalid (reaping a process id,
    // removing a directory). Without a registration it just runs `finish`.
    void retire(const std::function<void()>& finish);

private:
    friend LiveRegistration register_live(LiveKind kind, std::function<void()> end);
    explicit LiveRegistration(unsigned long id) : id_(id) {}
    unsigned long id_ = 0;
};

// Leave to create: held from just before creating a thing until it is
// registered (or, for what is made inside a sandbox, until it is made), so
// the watcher cannot miss a thing created while it works, and nothing is made
// in a sandbox while or after the watcher removes it. Many threads hold it at
// once; the watcher waits only for those holding it already: once it has
// started, asking for the pass blocks until the process ends. A thread that
// holds a pass gets further ones at once. Move-only.
class LiveCreationPass {
public:
    LiveCreationPass(LiveCreationPass&& other) noexcept;
    LiveCreationPass& operator=(LiveCreationPass&&) = delete;
    LiveCreationPass(const LiveCreationPass&) = delete;
    LiveCreationPass& operator=(const LiveCreationPass&) = delete;
    ~LiveCreationPass();

private:
    friend LiveCreationPass live_creation_gate();
    LiveCreationPass() = default;
    bool held_ = false;
};

LiveCreationPass live_creation_gate();

// Registers a created thing and how to end it. Call with the gate held.
LiveRegistration register_live(LiveKind kind, std::function<void()> end);

// For the interrupt watcher only: closes the gate for good (nothing new is
// created afterwards), waits for the creators holding a pass, then ends every
// registered process, what they left (`adopted`), and every directory.
// Owners that try to retire meanwhile wait until the process has ended.
void end_everything_live();

// For an exit forced while end_everything_live still works: ends every
// registered process and what they left, unless the clean-up has done so
// already; directories stay. Waits for an owner finishing a thing at most
// `patience_ms`, and skips the processes when that was not enough.
void end_live_processes_at_once(int patience_ms);

}  // namespace harness
