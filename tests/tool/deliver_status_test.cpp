// deliver's exit status says whether the message is stored: 0 exactly when it is, whole.

#include <gtest/gtest.h>

#include <functional>

#include "vesk_home.hpp"

namespace vesk_test {
namespace {

constexpr const char* kAgent = "status-agent";
constexpr const char* kSession = "test-session-status";

struct Refusal {
    const char* name;
    std::string sender;
    std::string text;
    Streams streams;
    EnvOverrides extra;
    // Called for every row, so it must hold a function: an empty std::function throws when called,
    // hence no_setup.
    std::function<void(const std::filesystem::path& perch)> prepare;
    // Matched anywhere in stderr, so it need not be the whole message.
    const char* says;
};

// The sentinel row has an acceptable sender and body, yet it must leave no spool row either: a
// message that cannot be announced does not count as stored.
TEST(DeliverStatus, EveryFailureExitsOneAndStoresNothing) {
    const auto no_setup = [](const std::filesystem::path&) {};
    const Refusal refusals[] = {
        // Closed, it reads as closed: the tool's own files never land on descriptor 0.
        {"standard input closed", "s", "", {Input::closed, Output::pipe}, {}, no_setup,
         "cannot read standard input: it is closed"},
        {"standard input and output closed", "s", "", {Input::closed, Output::closed}, {}, no_setup,
         "cannot read standard input: it is closed"},
        {"standard input unreadable", "s", "", {Input::directory, Output::pipe}, {}, no_setup,
         "cannot read standard input: Is a directory"},
        {"body one byte over the limit", "s", "12345678901234567", {}, {{"VESK_TEST_MAX_BODY_BYTES", "16"}}, no_setup,
         "larger than the limit of 16 bytes"},
        {"body far over the limit", "s", std::string(300000, 'x'), {}, {{"VESK_TEST_MAX_BODY_BYTES", "16"}}, no_setup,
         "larger than the limit of 16 bytes"},
        {"sentinel cannot be raised", "s", "hello", {}, {},
         [](const auto& perch) { std::filesystem::create_directories(perch / ".has-messages" / "in-the-way"); },
         "a directory is in the way"},
        {"sender with a line feed", "bad\nsender", "hello", {}, {}, no_setup, "refusing sender id 'bad\\x0Asender'"},
        {"sender with an escape character", "bad\x1b[31m", "hello", {}, {}, no_setup, "refusing sender id"},
        {"sender with a slash", "a/b", "hello", {}, {}, no_setup, "refusing sender id"},
        {"sender of broken UTF-8", "caf\xE9", "hello", {}, {}, no_setup, "refusing sender id 'caf\\xE9'"},
        {"sender too long", std::string(256, 's'), "hello", {}, {}, no_setup, "refusing sender id"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // A new home for each row keeps spool rows and obstacles from reaching the next one.
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        // Has to run before deliver so that the obstacle is in place. The sentinel row makes
        // .has-messages a directory with an entry in it.
        refusal.prepare(perch);

        const auto run = home.deliver(kAgent, refusal.sender, refusal.text, refusal.extra, refusal.streams);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find(refusal.says), std::string::npos) << run.err;
        EXPECT_EQ(spool_row_count(perch), 0);
        // Asks for a regular file because the sentinel row leaves a directory of this name, which
        // a plain existence test would count.
        EXPECT_FALSE(std::filesystem::is_regular_file(perch / ".has-messages"));
    }
}

struct Accepted {
    const char* name;
    std::string sender;
    std::string text;
    // Differs from text where the final line feed is dropped.
    std::string stored;
};

// Under a limit of 16, a body of 16 bytes plus a line feed passes because that line feed is not
// counted, and an empty body still makes a row. The long sender has 85 + 85 + 2 + 83 = 255 bytes,
// one fewer than the length refused above.
TEST(DeliverStatus, BodiesUpToTheLimitAreStoredWhole) {
    std::string large(3 << 20, 'x');
    // Since 4099 is 3 more than 4096, the letter sits 3 bytes further on in each 4096-byte block,
    // so a lost or swapped block changes the body.
    for (std::size_t i = 0; i < large.size(); i += 4099) large[i] = static_cast<char>('a' + i % 26);
    const Accepted accepted[] = {
        {"exactly at the limit", "s", "1234567890123456", "1234567890123456"},
        {"at the limit plus the final line feed", "s", "1234567890123456\n", "1234567890123456"},
        {"empty body", "s", "", ""},
        {"non-ASCII sender of 255 bytes", std::string(85, 'a') + std::string(85, 'b') + "\xC3\xA9" + std::string(83, 'c'),
         "hi", "hi"},
    };
    for (const auto& accept : accepted) {
        SCOPED_TRACE(accept.name);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        const auto run = home.deliver(kAgent, accept.sender, accept.text, {{"VESK_TEST_MAX_BODY_BYTES", "16"}});
        ASSERT_EQ(run.code, 0) << run.err;
        const auto rows = spool_rows(perch);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].body, accept.stored);
        EXPECT_EQ(rows[0].from_id, accept.sender);
        EXPECT_TRUE(path_exists(perch / ".has-messages"));
    }

    VeskHome home;
    const auto perch = home.make_perch(kAgent, kSession);
    // No override is passed, so the 3145728 bytes must fit the limit that applies without one.
    const auto run = home.deliver(kAgent, "s", large);
    ASSERT_EQ(run.code, 0) << run.err;
    // EXPECT_EQ would print both strings on a mismatch, so the comparison is made inside
    // EXPECT_TRUE. at(0) throws if there is no row.
    EXPECT_TRUE(spool_rows(perch).at(0).body == large) << "a 3 MiB body was not stored byte for byte";
}

TEST(DeliverStatus, HooksWithStandardInputClosedUseTheSessionVariable) {
    VeskHome home;
    const auto perch = home.make_perch(kAgent, kSession);
    // Deliver fails on this same closed input, but the hook must exit 0 with nothing on stderr. No
    // session id can be read from descriptor 0, so the marker checked below shows that the perch
    // was found without it.
    const auto run = home.hook("hook-idle", kSession, {}, {Input::closed, Output::pipe});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(path_exists(perch / ".idle-ready"));
}

}  // namespace
}  // namespace vesk_test
