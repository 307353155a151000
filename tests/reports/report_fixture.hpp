#pragma once
// Small helpers for driving a formatter in-process the way the engine does.

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/terminal/color.hpp"
#include "harness/report/formatter.hpp"
#include "harness/terminal/output_sink.hpp"

namespace harness::report::testing {

using namespace std::chrono_literals;

// Descriptors live in a deque so that pointers kept by the tally stay valid.
class Cases {
public:
    const CaseDescriptor& add(std::string_view name, CaseKind kind = CaseKind::integration) {
        names_.emplace_back(name);
        CaseDescriptor descriptor;
        descriptor.name = names_.back();
        descriptor.source_path = "tests\\hook_chain.cpp";
        descriptor.start_line = 10;
        descriptor.start_col = 4;
        descriptor.end_line = 10;
        descriptor.end_col = static_cast<unsigned>(4 + name.size());
        descriptor.kind = kind;
        return descriptors_.emplace_back(descriptor);
    }
    const CaseDescriptor& add_ignored(std::string_view name, std::optional<std::string_view> message) {
        const CaseDescriptor& made = add(name);
        CaseDescriptor& descriptor = descriptors_.back();
        descriptor.ignore = true;
        if (message) {
            messages_.emplace_back(*message);
            descriptor.ignore_message = messages_.back();
            descriptor.has_ignore_message = true;
        }
        return made;
    }

private:
    std::deque<std::string> names_;
    std::deque<std::string> messages_;
    std::deque<CaseDescriptor> descriptors_;
};

// Wraps coloured words as "{colour number:word}" so tests see where colour
// went without depending on a terminal description.
class MarkupTerminal final : public terminal::Terminal {
public:
    void write_colored(terminal::OutputSink& sink, std::string_view word, terminal::Color color) override {
        sink.write("{" + std::to_string(static_cast<int>(color)) + ":");
        sink.write(word);
        sink.write("}");
    }
};

// Records every write separately, to check one-write-per-line rules.
class RecordingSink final : public terminal::OutputSink {
public:
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    void flush() override { ++flushes; }
    std::string text() const {
        std::string all;
        for (const auto& piece : writes) all += piece;
        return all;
    }
    std::vector<std::string> writes;
    int flushes = 0;
};

// How a session starts: the formatter's settings, the style that picks its
// class, and show-output, which reaches the formatter through the tally as
// it does in a run.
struct SessionSetup : FormatterSettings {
    Style style = Style::pretty;
    bool show_output = false;
};

// A formatter with its tally, fed the way the collecting thread feeds it.
struct Session {
    explicit Session(const SessionSetup& setup, std::size_t registered = 0)
        : formatter(make_run_formatter(sink, setup.style, setup)), registered_(registered) {
        tally.show_output = setup.show_output;
    }

    void start(std::size_t count, std::optional<std::uint64_t> seed = std::nullopt) {
        tally.total = count;
        tally.filtered_out = registered_ > count ? registered_ - count : 0;
        formatter->run_start(count, seed);
    }
    void begin(const CaseDescriptor& descriptor) { formatter->case_start(descriptor); }
    void end(const CaseDescriptor& descriptor, const Outcome& outcome, std::string output = {},
             std::optional<Duration> elapsed = std::nullopt) {
        formatter->case_result(descriptor, outcome, elapsed, output, tally);
        tally.record(descriptor, outcome, std::move(output));
    }
    // case start immediately followed by the result, as with one worker.
    void run(const CaseDescriptor& descriptor, const Outcome& outcome, std::string output = {},
             std::optional<Duration> elapsed = std::nullopt) {
        begin(descriptor);
        end(descriptor, outcome, std::move(output), elapsed);
    }
    bool finish(std::optional<Duration> elapsed = std::nullopt) {
        tally.elapsed = elapsed;
        return formatter->run_finish(tally);
    }

    RecordingSink sink;
    std::unique_ptr<RunFormatter> formatter;
    RunTally tally;

private:
    std::size_t registered_;
};

inline SessionSetup settings_for(Style style, bool several_workers = true) {
    SessionSetup setup;
    setup.style = style;
    setup.several_workers = several_workers;
    return setup;
}

// The seven case names of this harness, in table order.
inline const std::vector<std::string_view>& seven_names() {
    static const std::vector<std::string_view> names = {
        "full_hook_chain_deliver_check_idle", "hook_check_clears_idle_ready",
        "hook_check_drains_pending_message",  "hook_check_no_messages_returns_empty",
        "hook_idle_leaves_messages_for_poll", "hook_idle_sets_idle_ready",
        "session_cache_populated_on_lookup"};
    return names;
}

// A failure report as the capture of a failed case holds it.
inline const std::string failure_text =
    "\nthread 'hook_check_clears_idle_ready' (5312) panicked at cases/hook_check_clears_idle_ready.cpp:41:5:\n"
    "idle-ready sentinel still exists\nnote: set HARNESS_BACKTRACE=1 to display a backtrace\n";

// The summary of seven passing cases finished in 1.266 s.
inline const std::string seven_ok_summary =
    "\ntest result: ok. 7 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 1.27s\n\n";

}  // namespace harness::report::testing
