// deliver, hook-idle and the whole chain, including deliveries racing hook-checks.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "vesk_home.hpp"

namespace vesk_test {
namespace {

constexpr const char* kAgent = "chain-agent";
constexpr const char* kSession = "test-session-chain-007";

// The steps depend on each other: deliver stores the row and raises .has-messages, hook-check
// prints the message and clears that file, and hook-idle then marks the perch idle without
// printing the message again.
TEST(Deliver, MessageTravelsThroughCheckAndIdleOnce) {
    VeskHome home;
    const auto perch = home.make_perch(kAgent, kSession);

    const auto delivered = home.deliver(kAgent, "test-sender", "Chain test message\n");
    ASSERT_EQ(delivered.code, 0) << delivered.err;
    EXPECT_TRUE(path_exists(perch / ".has-messages"));
    const auto rows = spool_rows(perch);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].from_id, "test-sender");
    // The line feed at the end of the input is not stored.
    EXPECT_EQ(rows[0].body, "Chain test message");
    EXPECT_EQ(rows[0].ttl_seconds, 0);
    // Storing alone leaves the row pending; it is hook-check that hands it over.
    EXPECT_EQ(rows[0].delivered, 0);

    const auto check = home.hook("hook-check", kSession);
    ASSERT_EQ(check.code, 0) << check.err;
    EXPECT_EQ(additional_context(check.out),
              "<vesk_messages>\n<message from=\"test-sender\">Chain test message</message>\n</vesk_messages>");
    EXPECT_FALSE(path_exists(perch / ".has-messages"));
    // Checked before hook-idle runs, so the marker found later can only come from that hook.
    EXPECT_FALSE(path_exists(perch / ".idle-ready"));

    const auto idle = home.hook("hook-idle", kSession);
    EXPECT_EQ(idle.code, 0) << idle.err;
    EXPECT_EQ(idle.out, "");
    EXPECT_TRUE(path_exists(perch / ".idle-ready"));
}

// Puts one message in the inbox and one in the spool, so that a hook-idle which drained either of
// them would show up as a changed file or a row marked delivered.
TEST(HookIdle, MarksIdleAndLeavesInboxAndSpoolAlone) {
    VeskHome home;
    const auto perch = home.make_perch(kAgent, kSession);
    const auto message = perch / "inbox" / "1700000000500000000-99999.msg";
    write_file(message, "__REPLY_TO__:late-sender\nLate message for idle drain");
    seed_spool(perch, "friend", "still pending", 0, 0);

    const auto run = home.hook("hook-idle", kSession);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(path_exists(perch / ".idle-ready"));
    EXPECT_EQ(read_file(message), "__REPLY_TO__:late-sender\nLate message for idle drain");
    EXPECT_EQ(spool_rows(perch).at(0).delivered, 0);
}

TEST(Deliver, RefusesAgentsWithoutAPlainPerchName) {
    struct Refusal {
        std::string agent;
        std::string sender;
        const char* says;
    };
    // Three different refusals are covered: an agent that is not a plain name, a plain name
    // without a perch, and a bad sender for a valid agent. The literal before 31mX is split
    // because a \x escape takes in all hex digits that follow it.
    const Refusal refusals[] = {
        {".", "s", "plain name"},  {"..", "s", "plain name"},       {"a/b", "s", "plain name"},
        {"", "s", "plain name"},   {"../chain-agent", "s", "plain name"},
        {"nobody", "s", "no perch"}, {kAgent, "", "sender"}, {"bad\nagent", "s", "plain name"},
        // C0, DEL and C1 controls (U+0080, U+009B the C1 escape, U+009F), in either id.
        {"a\x01b", "s", "plain name"}, {"a\x7f", "s", "plain name"}, {"a\xc2\x80", "s", "plain name"},
        {"a\xc2\x9b" "31mX", "s", "'a\\xC2\\x9B31mX'"}, {"a\xc2\x9f", "s", "plain name"},
        {kAgent, "s\x1b", "sender"}, {kAgent, "s\xc2\x9b", "sender"},
        // A backslash separates paths on Windows; an encoded surrogate (U+D800) is no UTF-8.
        {"a\\..\\b", "s", "plain name"}, {"a\xed\xa0\x80", "s", "plain name"}, {kAgent, "s\xed\xbf\xbf", "sender"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE("agent '" + refusal.agent + "', sender '" + refusal.sender + "'");
        VeskHome home;
        // The valid perch exists in every row, so a refusal comes from the ids given and not from
        // an empty home.
        const auto perch = home.make_perch(kAgent, kSession);
        const auto run = home.deliver(refusal.agent, refusal.sender, "hello");
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find(refusal.says), std::string::npos) << run.err;
        EXPECT_FALSE(path_exists(perch / "spool.db"));
        EXPECT_FALSE(path_exists(perch / ".has-messages"));
        // Joined to a path, an agent such as ".." names a directory above, so a stray database is
        // looked for here as well as in the perch.
        EXPECT_FALSE(path_exists(home.veskery() / "spool.db"));
    }
}

// The ids must be judged by code point and not by byte: U+00C0 is encoded as C3 80, and its second
// byte taken alone would fall in the range 80 to 9F.
TEST(Deliver, IdsMayHoldPrintableCharactersBesideTheControlRanges) {
    // U+00A0 and U+00C0 sit just past the C1 range.
    const std::string agent = "agent-\xc2\xa0\xc3\x80";
    VeskHome home;
    const auto perch = home.make_perch(agent, kSession);
    const auto run = home.deliver(agent, "sender-\xc2\xa0", "hello");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(spool_rows(perch).at(0).from_id, "sender-\xc2\xa0");
}

// Status 2 keeps a wrong command line apart from a delivery that failed, which exits 1. Even
// --help counts as wrong here, so usage goes to stderr and stdout stays empty.
TEST(Usage, AnyOtherCommandLineExitsTwo) {
    const std::vector<std::vector<std::string>> command_lines = {
        {}, {"bogus"}, {"--help"}, {"deliver", "a"}, {"deliver", "a", "b", "c"}, {"hook-check", "extra"},
    };
    VeskHome home;
    for (const auto& args : command_lines) {
        // The empty case comes first because args[0] would not exist and size() - 1 would wrap
        // round.
        SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0] + " +" + std::to_string(args.size() - 1));
        const auto run = run_vesk(args, "", home.env(kSession));
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.out, "");
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(run.err.rfind("usage: vesk", 0), 0u) << run.err;
    }
}

// Counts every "[msg-NN]" marker in the additionalContext of one hook-check output.
void count_markers(const std::string& out, std::map<std::string, int>& seen) {
    // A hook-check that found nothing to hand over prints nothing, and then there is no context to
    // extract.
    if (out.empty()) return;
    const std::string context = additional_context(out);
    for (std::size_t at = context.find("[msg-"); at != std::string::npos; at = context.find("[msg-", at + 1)) {
        // Takes exactly 8 characters, as in "[msg-07]", so indexes must keep to two digits. A
        // marker seen twice counts 2, which is how a double delivery shows.
        ++seen[context.substr(at, 8)];
    }
}

TEST(Deliver, ParallelDeliverersReachHookCheckExactlyOnce) {
    // The benchmark runs 20 x 500; this keeps the same shape at a size the suite can afford.
    constexpr int kDeliverers = 8;
    constexpr int kEach = 8;
    // 64 messages, numbered 0 to 63. More than 100 would need three digits and break the
    // 8-character markers.
    constexpr int kMessages = kDeliverers * kEach;
    constexpr int kCheckers = 2;  // two hook-check loops also compete for the same pending rows
    VeskHome home;
    const auto perch = home.make_perch(kAgent, kSession);

    // Set to the full count before any thread starts, so a checker cannot see 0 and leave early.
    std::atomic<int> deliverers_left{kDeliverers};
    // Each deliverer writes only to its own slot, and each checker only to its own vector below,
    // so neither needs a lock. Both are sized before the threads start, which keeps the captured
    // references valid.
    std::vector<VeskRun> failures[kDeliverers];
    std::vector<std::vector<std::string>> outputs(kCheckers);
    std::vector<std::thread> threads;
    for (auto& checker_outputs : outputs) {
        threads.emplace_back([&] {
            while (deliverers_left.load() > 0) {
                auto run = home.hook("hook-check", kSession);
                EXPECT_EQ(run.code, 0) << run.err;
                checker_outputs.push_back(std::move(run.out));
            }
        });
    }
    for (int d = 0; d < kDeliverers; ++d) {
        // d is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, d] {
            for (int m = 0; m < kEach; ++m) {
                char body[32];
                // Gives every message its own number: deliverer 3 with m = 2 writes [msg-26].
                std::snprintf(body, sizeof body, "[msg-%02d]\n", d * kEach + m);
                auto run = home.deliver(kAgent, "racer", body);
                if (run.code != 0) failures[d].push_back(std::move(run));
            }
            // Comes after this thread's last delivery, so the checkers keep polling while messages
            // may still arrive.
            deliverers_left.fetch_sub(1);
        });
    }
    for (auto& thread : threads) thread.join();
    // A message stored after both checkers took their last look is still pending, so one more
    // check collects it. All threads are joined by now, so outputs[0] has no other user.
    outputs[0].push_back(home.hook("hook-check", kSession).out);

    for (const auto& deliverer_failures : failures) {
        for (const auto& failure : deliverer_failures) ADD_FAILURE() << "deliver exited " << failure.code << ": " << failure.err;
    }
    std::map<std::string, int> seen;
    int checks_that_printed = 0;
    for (const auto& checker_outputs : outputs) {
        for (const auto& out : checker_outputs) {
            count_markers(out, seen);
            if (!out.empty()) ++checks_that_printed;
        }
    }
    // How much a run interleaves depends on the machine, so it is recorded rather than asserted.
    RecordProperty("hook_checks_that_printed", checks_that_printed);

    // Must precede the loop below, where seen[marker] adds a zero entry for a missing marker and
    // would bring the size up to 64.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        char marker[16];
        std::snprintf(marker, sizeof marker, "[msg-%02d]", i);
        // 0 means a lost message, 2 or more means that it was handed out more than once.
        EXPECT_EQ(seen[marker], 1) << marker;
    }
    const auto rows = spool_rows(perch);
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kMessages));
    // The output and the spool must agree: each message printed once is also marked delivered,
    // with no row left pending.
    for (const auto& row : rows) EXPECT_EQ(row.delivered, 1) << row.body;
    EXPECT_FALSE(path_exists(perch / ".has-messages"));
    EXPECT_EQ(spool_integrity(perch), "ok");
}

}  // namespace
}  // namespace vesk_test
