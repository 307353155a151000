// hook-check: what it prints, what it marks delivered and which sentinels it clears.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <functional>

#include "vesk_home.hpp"

namespace vesk_test {
namespace {

// Tests seed a perch, run hook-check on its session and compare what was printed with what is left
// on disk. A normal drain shows in several places at once: the pending rows in the output, their
// delivered mark in the spool, both sentinels gone and the session noted in the cache. The quiet
// and broken cases must print nothing, and they differ in whether `.has-messages` goes or stays.
// Rows are seeded with a chosen creation time and time to live, so expiry is tested without
// waiting.
constexpr const char* kAgent = "msg-agent";
constexpr const char* kSession = "test-session-msg-002";

struct QuietSetup {
    const char* name;
    bool has_spool;  // whether a spool.db exists afterwards: hook-check never creates one
    std::function<void(const std::filesystem::path& perch)> prepare;
};

TEST(HookCheck, PrintsNothingWhenNothingIsPending) {
    const QuietSetup setups[] = {
        {"no spool", false, [](const auto&) {}},
        {"spool without the messages table", true,
         [](const auto& perch) {
             // A valid database without a messages table counts as nothing pending, unlike the
             // unreadable file in BrokenSpoolIsReportedAndStaysAnnounced, which keeps its
             // sentinel.
             sqlite3* db = nullptr;
             sqlite3_open((perch / "spool.db").c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE other (x INTEGER)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"only delivered rows", true,
         [](const auto& perch) {
             seed_spool(perch, "friend", "already seen", 0, 0);
             sqlite3* db = nullptr;
             sqlite3_open((perch / "spool.db").c_str(), &db);
             sqlite3_exec(db, "UPDATE messages SET delivered = 1", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"only an inbox file", false, [](const auto& perch) { write_file(perch / "inbox" / "1-99999.msg", "__REPLY_TO__:x\nhi"); }},
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.name);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        setup.prepare(perch);
        write_file(perch / ".idle-ready", "");
        // A spare sentinel, as a crash may leave: with nothing pending it goes.
        write_file(perch / ".has-messages", "");

        const auto run = home.hook("hook-check", kSession);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(path_exists(perch / ".idle-ready"));
        EXPECT_FALSE(path_exists(perch / ".has-messages"));
        EXPECT_EQ(path_exists(perch / "spool.db"), setup.has_spool);
    }
}

TEST(HookCheck, DrainsPendingRowsInOrderAndOnlyOnce) {
    VeskHome home;
    const auto perch = home.make_perch(kAgent, kSession);
    seed_spool(perch, "friend", "Hello from integration test", 0, 0);
    seed_spool(perch, "other", "Second message", 0, 0);
    write_file(perch / ".has-messages", "");
    write_file(perch / ".idle-ready", "");
    // Without a cache beforehand, the entry checked further down can only have been written by
    // this run.
    ASSERT_FALSE(path_exists(home.cache_file()));

    const auto run = home.hook("hook-check", kSession);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(additional_context(run.out),
              "<vesk_messages>\n"
              "<message from=\"friend\">Hello from integration test</message>\n"
              "<message from=\"other\">Second message</message>\n"
              "</vesk_messages>");
    // The line feeds inside the context are escaped in the JSON, so the first raw one has to be
    // the last byte.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one JSON line expected: " << run.out;
    EXPECT_FALSE(path_exists(perch / ".has-messages"));
    EXPECT_FALSE(path_exists(perch / ".idle-ready"));

    const auto rows = spool_rows(perch);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) EXPECT_EQ(row.delivered, 1) << row.body;

    const auto cache = nlohmann::json::parse(read_file(home.cache_file()));
    EXPECT_EQ(cache, nlohmann::json({{kSession, kAgent}}));

    // The second run finds both rows marked delivered and stays silent; that mark is what keeps a
    // message from being shown twice.
    const auto again = home.hook("hook-check", kSession);
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.out, "");
}

TEST(HookCheck, SkipsExpiredRowsAndRemovesThemOnDrain) {
    VeskHome home;
    const auto perch = home.make_perch(kAgent, kSession);
    // The last two arguments are the creation time and the time to live, in seconds; a time to
    // live of 0 never ends. Row b ended at 1000 + 1 = 1001, long past, while row c starts in 2100
    // and so has not ended yet.
    seed_spool(perch, "a", "never expires", 0, 0);
    seed_spool(perch, "b", "long expired", 1000, 1);
    seed_spool(perch, "c", "created in 2100", 4102444800, 1);
    seed_spool(perch, "d", "expired, but already delivered", 1000, 1);
    sqlite3* db = nullptr;
    sqlite3_open((perch / "spool.db").c_str(), &db);
    // Row d has the same times as b and differs only in this mark, which shows that the removal
    // takes expired pending rows and leaves delivered ones.
    sqlite3_exec(db, "UPDATE messages SET delivered = 1 WHERE from_id = 'd'", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    const auto run = home.hook("hook-check", kSession);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(additional_context(run.out),
              "<vesk_messages>\n"
              "<message from=\"a\">never expires</message>\n"
              "<message from=\"c\">created in 2100</message>\n"
              "</vesk_messages>");
    const auto rows = spool_rows(perch);
    ASSERT_EQ(rows.size(), 3u) << "the expired pending row should be gone";
    EXPECT_EQ(rows[0].from_id, "a");
    EXPECT_EQ(rows[1].from_id, "c");
    EXPECT_EQ(rows[2].from_id, "d");
    for (const auto& row : rows) EXPECT_EQ(row.delivered, 1) << row.body;
}

// A time to live that ends in the current second still shows the row; one
// that ended a second ago has it removed unseen. The tool reads the clock
// between our two readings, so when both fall in the same second, so did the
// tool's; a run that crosses a second is tried again.
TEST(HookCheck, TimeToLiveEndsAfterItsLastSecond) {
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    for (int attempt = 0; attempt < 20; ++attempt) {
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        const std::int64_t before = now();
        // With `before` at 1000, edge ends at 995 + 5 = 1000 and is still shown, while past ends
        // at 994 + 5 = 999 and is removed. A row is expired only once the clock is beyond the sum.
        seed_spool(perch, "edge", "ends this second", before - 5, 5);
        seed_spool(perch, "past", "ended a second ago", before - 6, 5);
        const auto run = home.hook("hook-check", kSession);
        // This has to come before the checks: a run that crossed into the next second may rightly
        // have dropped edge too. The next attempt starts with a new home, as this spool has been
        // drained.
        if (now() != before) continue;
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(additional_context(run.out),
                  "<vesk_messages>\n"
                  "<message from=\"edge\">ends this second</message>\n"
                  "</vesk_messages>");
        const auto rows = spool_rows(perch);
        ASSERT_EQ(rows.size(), 1u) << "the expired row should be gone";
        EXPECT_EQ(rows[0].from_id, "edge");
        EXPECT_EQ(rows[0].delivered, 1);
        return;
    }
    GTEST_SKIP() << "every one of 20 hook-check runs crossed a second boundary; the machine is too slow to tell";
}

TEST(HookCheck, EscapesSenderAndBodyForXmlInsideJson) {
    VeskHome home;
    const auto perch = home.make_perch(kAgent, kSession);
    // Sender and body both go through the XML escapes. The line feed and the backslash pass that
    // layer unchanged, so it is the JSON layer that has to escape them.
    seed_spool(perch, "he said \"hi\" & left", "a < b && c > \"d\" 'e'\nsecond line\\", 0, 0);

    const auto run = home.hook("hook-check", kSession);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(additional_context(run.out),
              "<vesk_messages>\n"
              "<message from=\"he said &quot;hi&quot; &amp; left\">"
              "a &lt; b &amp;&amp; c &gt; &quot;d&quot; &apos;e&apos;\nsecond line\\</message>\n"
              "</vesk_messages>");
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "line feeds must be escaped in the JSON: " << run.out;
}

TEST(HookCheck, BrokenSpoolIsReportedAndStaysAnnounced) {
    VeskHome home;
    const auto perch = home.make_perch(kAgent, kSession);
    write_file(perch / "spool.db", "this is not a SQLite database, just some text that is long enough");
    write_file(perch / ".has-messages", "");
    write_file(perch / ".idle-ready", "");

    const auto run = home.hook("hook-check", kSession);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("spool.db"), std::string::npos) << run.err;
    // The spool could not be read, so messages may still be waiting and the sentinel has to stay.
    // `.idle-ready` is cleared even so.
    EXPECT_TRUE(path_exists(perch / ".has-messages"));
    EXPECT_FALSE(path_exists(perch / ".idle-ready"));
}

TEST(HookCheck, ControlCharactersNeverBreakTheXmlOrTheJson) {
    VeskHome home;
    const auto perch = home.make_perch(kAgent, kSession);
    // The harness's own fixtures can seed any sender; deliver would refuse this one.
    seed_spool(perch, "evil\x01\x1b[31m", "bell\x07 cr\r tab\t nul-free \xEF\xBF\xBE end", 0, 0);

    const auto run = home.hook("hook-check", kSession);
    ASSERT_EQ(run.code, 0) << run.err;
    // The bytes 01, 1B and 07 and the character U+FFFE (EF BF BE) are not allowed in XML 1.0, so
    // each becomes one U+FFFD (EF BF BD). The carriage return is written as a character reference
    // because an XML parser would turn a raw one into a line feed; the tab is allowed and stays.
    EXPECT_EQ(additional_context(run.out),
              "<vesk_messages>\n"
              "<message from=\"evil\xEF\xBF\xBD\xEF\xBF\xBD[31m\">"
              "bell\xEF\xBF\xBD cr&#13; tab\t nul-free \xEF\xBF\xBD end</message>\n"
              "</vesk_messages>");
}

}  // namespace
}  // namespace vesk_test
