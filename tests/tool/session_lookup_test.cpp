// How the hooks find the agent of a session: environment, payload, cache, info.json.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "vesk_home.hpp"

namespace vesk_test {
namespace {

constexpr const char* kAgent = "real-agent";
constexpr const char* kSession = "S-1";

struct SessionSource {
    const char* name;
    std::optional<std::string> env;  // VESK_SESSION_ID; nullopt leaves it unset
    std::string payload;
    bool finds_agent;
};

// Each case mixes environment and payload in its own way, and the outcome is read from the disk:
// .idle-ready appears in the perch whose info.json names the session found.
TEST(SessionLookup, SessionComesFromEnvironmentElsePayload) {
    // The NUL cases pass an explicit length, because a plain literal would be cut at the NUL. The
    // JSON text is 20 bytes, so 21 takes in the NUL and 25 the NUL plus the four letters of junk.
    const SessionSource sources[] = {
        {"environment, empty payload", kSession, "", true},
        {"payload only", std::nullopt, R"({"session_id":"S-1","hook_event_name":"Stop"})", true},
        {"environment wins over payload", kSession, R"({"session_id":"other"})", true},
        {"environment, invalid payload", kSession, "{not json", true},
        {"empty environment falls back to payload", "", R"({"session_id":"S-1"})", true},
        {"no session anywhere", std::nullopt, "{}", false},
        {"payload session is not a string", std::nullopt, R"({"session_id":7})", false},
        {"payload session is empty", std::nullopt, R"({"session_id":""})", false},
        {"payload is an array", std::nullopt, R"(["S-1"])", false},
        // The whole input is the JSON text: a NUL does not end it.
        {"payload followed by a NUL and junk", std::nullopt, std::string("{\"session_id\":\"S-1\"}\0junk", 25), false},
        {"payload followed by a NUL alone", std::nullopt, std::string("{\"session_id\":\"S-1\"}\0", 21), false},
        {"environment, payload with a NUL", kSession, std::string("{\"session_id\":\"S-1\"}\0", 21), true},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        // A perch without a session, sorted first: an empty session id must match nothing.
        const auto blank = home.make_perch("a-blank-session", "");
        auto env = home.env();
        // env() without a session asks for the variable's removal. This assignment keeps that for
        // nullopt, while an empty string leaves the variable set but empty, which is a case of its
        // own in the table.
        env["VESK_SESSION_ID"] = source.env;

        // run_vesk is called directly because home.hook() puts the same session in both places,
        // which would hide which of them was used.
        const auto run = run_vesk({"hook-idle"}, source.payload, env);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(path_exists(perch / ".idle-ready"), source.finds_agent) << run.err;
        EXPECT_FALSE(path_exists(blank / ".idle-ready")) << run.err;
        if (!source.finds_agent) {
            EXPECT_NE(run.err.find("session"), std::string::npos) << run.err;
        }
    }
}

TEST(SessionLookup, UnknownSessionIsNotedAndExitsZero) {
    for (const char* command : {"hook-check", "hook-idle"}) {
        SCOPED_TRACE(command);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        write_file(perch / ".has-messages", "");

        const auto run = home.hook(command, "nobody-has-this-session");
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("nobody-has-this-session"), std::string::npos) << run.err;
        EXPECT_TRUE(path_exists(perch / ".has-messages"));
        EXPECT_FALSE(path_exists(perch / ".idle-ready"));
        // The home is new, so a cache file here could only come from the failed lookup.
        EXPECT_FALSE(path_exists(home.cache_file()));
    }
}

TEST(SessionLookup, MissingHomeIsNotedAndExitsZero) {
    VeskHome home;
    auto env = home.env(kSession);
    // The constructor has already created the usual tool home, so a missing one has to be named
    // through RYX_HOME; HOME still points at the existing scratch directory.
    env["RYX_HOME"] = (home.path() / "no-such-dir").string();
    const auto run = run_vesk({"hook-check"}, "", env);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
}

struct CacheStart {
    const char* name;
    std::optional<std::string> content;  // nullopt: no cache file
    bool keeps_other_entry;              // the unrelated entry survives the rewrite
};

// Whatever the cache holds at the start, the run must end with the marker in real-agent and S-1
// mapped to it. gone-agent has no perch, and other-agent's info.json names other-session. The path
// entry would reach the right directory if joined to the perch root, so the check on the stored
// value shows that the plain id replaced it.
TEST(SessionLookup, MissOrStaleCacheEntryFallsBackToInfoJson) {
    const CacheStart starts[] = {
        {"no cache", std::nullopt, false},
        {"perch gone", R"({"other-session":"other-agent","S-1":"gone-agent"})", true},
        {"perch names another session", R"({"other-session":"other-agent","S-1":"other-agent"})", true},
        {"entry is not a plain id", R"({"other-session":"other-agent","S-1":"../veskery/real-agent"})", true},
        {"entry is not a string", R"({"other-session":"other-agent","S-1":42})", true},
        {"cache is not JSON", "S-1 real-agent", false},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        const auto other = home.make_perch("other-agent", "other-session");
        if (start.content) write_file(home.cache_file(), *start.content);

        const auto run = home.hook("hook-idle", kSession);
        EXPECT_EQ(run.code, 0);
        EXPECT_TRUE(path_exists(perch / ".idle-ready")) << run.err;
        EXPECT_FALSE(path_exists(other / ".idle-ready"));

        const auto cache = nlohmann::json::parse(read_file(home.cache_file()), nullptr, false);
        // A failed parse gives a discarded value, not an exception; the ASSERT stops there because
        // value() throws on anything but an object.
        ASSERT_TRUE(cache.is_object()) << read_file(home.cache_file());
        EXPECT_EQ(cache.value(kSession, ""), kAgent);
        // With no usable cache to start from, only the session looked up is stored: other-agent's
        // perch is there to be scanned, yet other-session must not appear.
        EXPECT_EQ(cache.contains("other-session"), start.keeps_other_entry);
    }
}

TEST(SessionLookup, ValidCacheEntryIsTrustedOverScanOrder) {
    VeskHome home;
    // Both perches name the session; a scan would pick "a-agent", the cache says "b-agent".
    const auto first = home.make_perch("a-agent", kSession);
    const auto cached = home.make_perch("b-agent", kSession);
    write_file(home.cache_file(), R"({"S-1":"b-agent"})");

    const auto run = home.hook("hook-idle", kSession);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(path_exists(cached / ".idle-ready"));
    EXPECT_FALSE(path_exists(first / ".idle-ready"));
    // A hit leaves the cache bytes as they were.
    EXPECT_EQ(read_file(home.cache_file()), R"({"S-1":"b-agent"})");
}

// plant runs once the 140 filler perches and z-real exist. Its m-* names sort between agent-* and
// z-real, so a record accepted by mistake would win over the right one.
struct ScanLayout {
    const char* name;
    std::function<void(const VeskHome&)> plant;  // perches beside "z-real", which names the session
    const char* expected_agent;
};

// Without a cache every perch's info.json is looked at, in name order. Many perches are read in
// batches (where the kernel allows it), a few one by one: the answer must be the same.
TEST(SessionLookup, ScanAmongManyPerchesFindsTheFirstThatNamesTheSession) {
    const auto record = [](const VeskHome& home, const std::string& agent, const std::string& text) {
        std::filesystem::create_directories(home.perch(agent));
        write_file(home.perch(agent) / "info.json", text);
    };
    const ScanLayout layouts[] = {
        {"only the real perch", [](const VeskHome&) {}, "z-real"},
        {"a record naming the session after its first 4 KiB",
         [&](const VeskHome& home) {
             // The part before the padding is 20 bytes, so session_id starts at offset 5020,
             // beyond the first 4096 bytes; a reader that stopped there would miss it.
             record(home, "m-long", "{\"vesk_id\":\"m-long\"," + std::string(5000, ' ') + "\"session_id\":\"S-1\"}");
         },
         "m-long"},
        {"a record naming the session with an escape",
         [&](const VeskHome& home) { record(home, "m-escaped", R"({"session_id":"S\u002d1"})"); }, "m-escaped"},
        {"the id under another key, a FIFO record, a link to the real record, a directory record",
         [&](const VeskHome& home) {
             record(home, "m-other-key", R"({"vesk_id":"S-1","session_id":"S-2"})");
             std::filesystem::create_directories(home.perch("m-fifo"));
             // Opening a FIFO for reading blocks until a writer comes, and none does here, so a
             // lookup that waited on this record would run into run_vesk's time limit.
             make_fifo(home.perch("m-fifo") / "info.json");
             std::filesystem::create_directories(home.perch("m-link"));
             // The link leads to a record that does name S-1, and m-link sorts before z-real, so
             // expecting z-real means that a linked record must not count.
             std::filesystem::create_symlink(home.perch("z-real") / "info.json", home.perch("m-link") / "info.json");
             std::filesystem::create_directories(home.perch("m-dir") / "info.json");
         },
         "z-real"},
        {"a record naming the session followed by a NUL",
         [&](const VeskHome& home) { record(home, "m-nul", std::string("{\"session_id\":\"S-1\"}\0x", 22)); },
         "z-real"},
        {"a record over the size limit",
         [&](const VeskHome& home) {
             // session_id comes first and matches, so size alone is what rules this record out.
             record(home, "m-huge", R"({"session_id":"S-1","padding":")" + std::string(70000, 'x') + "\"}");
         },
         "z-real"},
    };
    // Unset: the tool's own choice (batches for this many perches); off / on force each way.
    const std::optional<std::string> ways[] = {std::nullopt, "off", "on"};
    for (const auto& layout : layouts) {
        VeskHome home;
        // The filler ids run from S-1000 to S-1139. Each begins with S-1, so a prefix match would
        // stop at a filler perch instead of the wanted one.
        for (int i = 0; i < 140; ++i) home.make_perch("agent-" + std::to_string(i), "S-" + std::to_string(1000 + i));
        home.make_perch("z-real", kSession);
        layout.plant(home);
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(layout.name) + ", VESK_TEST_PEEK_RING=" + way.value_or("unset"));
            // The three ways share one home. A cache entry left by the previous way could answer
            // without a scan, and an old marker would pass the check below; remove() accepts that
            // neither exists on the first round.
            std::filesystem::remove(home.cache_file());
            std::filesystem::remove(home.perch(layout.expected_agent) / ".idle-ready");

            auto env = home.env(kSession);
            env["VESK_TEST_PEEK_RING"] = way;
            const auto run = run_vesk({"hook-idle"}, "", env);
            EXPECT_EQ(run.code, 0);
            EXPECT_TRUE(path_exists(home.perch(layout.expected_agent) / ".idle-ready")) << run.err;
            const auto cache = nlohmann::json::parse(read_file(home.cache_file()), nullptr, false);
            EXPECT_EQ(cache.value(kSession, ""), layout.expected_agent);
        }
    }
}

// A batch ring the kernel refuses at any step of its set-up leaves the lookup to plain reads;
// the ring's clean-up must not touch what was never mapped.
TEST(SessionLookup, ARingRefusedAtAnyStepFallsBackToPlainReads) {
    VeskHome home;
    // The session sits in the last perch by name, so each run has to get past the 200 others.
    for (int i = 0; i < 200; ++i) home.make_perch("agent-" + std::to_string(i), "S-" + std::to_string(1000 + i));
    home.make_perch("z-real", kSession);
    for (const char* step : {"setup", "map-sq", "map-cq", "map-sqes", "register"}) {
        SCOPED_TRACE(step);
        std::filesystem::remove(home.cache_file());
        std::filesystem::remove(home.perch("z-real") / ".idle-ready");
        auto env = home.env(kSession);
        env["VESK_TEST_RING_FAIL"] = step;
        const auto run = run_vesk({"hook-idle"}, "", env);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(path_exists(home.perch("z-real") / ".idle-ready"));
        const auto cache = nlohmann::json::parse(read_file(home.cache_file()), nullptr, false);
        EXPECT_EQ(cache.value(kSession, ""), "z-real");
    }
}

}  // namespace
}  // namespace vesk_test
