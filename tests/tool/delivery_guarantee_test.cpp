// hook-check and deliver as a message store: a message is never lost when the output cannot
// be written, and a kill at any step leaves a sound spool where every pending message is
// announced.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "vesk_home.hpp"

namespace vesk_test {
namespace {

constexpr const char* kAgent = "store-agent";
constexpr const char* kSession = "test-session-store";

struct OutputFault {
    const char* name;
    Output output;
    const char* reason;  // in the tool's note
};

TEST(DeliveryGuarantee, FailedOutputLeavesEveryMessagePending) {
    const OutputFault faults[] = {
        {"standard output closed", Output::closed, "Bad file descriptor"},
        {"reader gone", Output::broken, "Broken pipe"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        seed_spool(perch, "friend", "first", 0, 0);
        seed_spool(perch, "friend", "second", 0, 0);
        write_file(perch / ".has-messages", "");

        const auto failed = home.hook("hook-check", kSession, {}, {Input::pipe, fault.output});
        EXPECT_EQ(failed.code, 0);
        EXPECT_NE(failed.err.find(fault.reason), std::string::npos) << failed.err;
        EXPECT_NE(failed.err.find("2 message(s) stay pending"), std::string::npos) << failed.err;
        for (const auto& row : spool_rows(perch)) EXPECT_EQ(row.delivered, 0) << row.body;
        EXPECT_TRUE(path_exists(perch / ".has-messages"));

        const auto next = home.hook("hook-check", kSession);
        EXPECT_EQ(additional_context(next.out),
                  "<vesk_messages>\n<message from=\"friend\">first</message>\n"
                  "<message from=\"friend\">second</message>\n</vesk_messages>");
        EXPECT_FALSE(path_exists(perch / ".has-messages"));
    }
}

struct CrashPoint {
    const char* point;
    const char* command;   // "deliver" or "hook-check"
    bool new_message_stored;  // deliver: the crashed run's message survives
    bool crashed_output_shows;  // hook-check: the crashed run had written its output
};

// What every crash must leave behind: a sound spool in which each message is either pending
// and announced by `.has-messages`, or delivered after the host was shown it.
void expect_sound_store(const std::filesystem::path& perch, const std::string& crashed_output) {
    EXPECT_EQ(spool_integrity(perch), "ok");
    for (const auto& row : spool_rows(perch)) {
        if (row.delivered == 0) {
            EXPECT_TRUE(path_exists(perch / ".has-messages")) << "pending without its sentinel: " << row.body;
        } else {
            EXPECT_NE(crashed_output.find(row.body), std::string::npos) << "delivered but never shown: " << row.body;
        }
    }
}

TEST(DeliveryGuarantee, KillAtEveryStepLosesNothing) {
    const CrashPoint points[] = {
        {"deliver-stored", "deliver", false, false},
        {"deliver-announced", "deliver", false, false},
        {"deliver-committed", "deliver", true, false},
        {"check-marked", "hook-check", false, false},
        {"check-written", "hook-check", false, true},
        {"check-committed", "hook-check", false, true},
        {"check-settled", "hook-check", false, true},
    };
    for (const auto& crash : points) {
        SCOPED_TRACE(crash.point);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        ASSERT_EQ(home.deliver(kAgent, "early", "[waiting-1]").code, 0);
        ASSERT_EQ(home.deliver(kAgent, "early", "[waiting-2]").code, 0);
        const EnvOverrides kill_at{{"VESK_CRASH_AT", crash.point}};

        const auto killed = std::string(crash.command) == "deliver"
                                ? home.deliver(kAgent, "late", "[crashed-deliver]", kill_at)
                                : home.hook("hook-check", kSession, kill_at);
        ASSERT_EQ(killed.code, 128 + 9) << "the fault switch did not fire: " << killed.err;
        EXPECT_EQ(killed.out.find("[waiting-1]") != std::string::npos, crash.crashed_output_shows) << killed.out;
        expect_sound_store(perch, killed.out);

        // The next hook-check shows exactly what is still pending, and then nothing is.
        const auto next = home.hook("hook-check", kSession);
        ASSERT_EQ(next.code, 0) << next.err;
        std::map<std::string, int> shown;
        for (const char* body : {"[waiting-1]", "[waiting-2]", "[crashed-deliver]"}) {
            shown[body] = (killed.out.find(body) != std::string::npos) + (next.out.find(body) != std::string::npos);
        }
        EXPECT_GE(shown["[waiting-1]"], 1);
        EXPECT_GE(shown["[waiting-2]"], 1);
        EXPECT_EQ(shown["[crashed-deliver]"], crash.new_message_stored ? 1 : 0);
        for (const auto& row : spool_rows(perch)) EXPECT_EQ(row.delivered, 1) << row.body;
        EXPECT_FALSE(path_exists(perch / ".has-messages"));
        EXPECT_EQ(spool_integrity(perch), "ok");
    }
}

TEST(DeliveryGuarantee, KillWhileClearingAnEmptySpoolLeavesItSound) {
    VeskHome home;
    const auto perch = home.make_perch(kAgent, kSession);
    seed_spool(perch, "old", "expired long ago", 1000, 1);
    write_file(perch / ".has-messages", "");

    const auto killed = home.hook("hook-check", kSession, {{"VESK_CRASH_AT", "check-cleared"}});
    ASSERT_EQ(killed.code, 128 + 9) << killed.err;
    EXPECT_EQ(killed.out, "");
    EXPECT_EQ(spool_integrity(perch), "ok");
    // The removal of the expired row was not committed; it is still not due, so nothing is owed.
    ASSERT_EQ(spool_rows(perch).size(), 1u);

    const auto next = home.hook("hook-check", kSession);
    EXPECT_EQ(next.out, "");
    EXPECT_TRUE(spool_rows(perch).empty());
}

}  // namespace
}  // namespace vesk_test
