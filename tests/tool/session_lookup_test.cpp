// How the hooks find the agent of a session: environment, payload, cache, info.json.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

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

TEST(SessionLookup, SessionComesFromEnvironmentElsePayload) {
    const SessionSource sources[] = {
        {"environment, empty payload", kSession, "", true},
        {"payload only", std::nullopt, R"({"session_id":"S-1","hook_event_name":"Stop"})", true},
        {"environment wins over payload", kSession, R"({"session_id":"other"})", true},
        {"environment, invalid payload", kSession, "{not json", true},
        {"empty environment falls back to payload", "", R"({"session_id":"S-1"})", true},
        {"no session anywhere", std::nullopt, "{}", false},
        {"payload session is not a string", std::nullopt, R"({"session_id":7})", false},
        {"payload is an array", std::nullopt, R"(["S-1"])", false},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        auto env = home.env();
        env["VESK_SESSION_ID"] = source.env;

        const auto run = run_vesk({"hook-idle"}, source.payload, env);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(path_exists(perch / ".idle-ready"), source.finds_agent) << run.err;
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
        EXPECT_FALSE(path_exists(home.cache_file()));
    }
}

TEST(SessionLookup, MissingHomeIsNotedAndExitsZero) {
    VeskHome home;
    auto env = home.env(kSession);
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
        ASSERT_TRUE(cache.is_object()) << read_file(home.cache_file());
        EXPECT_EQ(cache.value(kSession, ""), kAgent);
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
    EXPECT_EQ(read_file(home.cache_file()), R"({"S-1":"b-agent"})");
}

}  // namespace
}  // namespace vesk_test
