// Each input the tool reads has a cap; an input over its cap is named on standard error with
// the cap, never silently taken for something else.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "vesk_home.hpp"

namespace vesk_test {
namespace {

constexpr const char* kAgent = "capped-agent";
constexpr const char* kSession = "S-cap";
constexpr std::size_t kInfoCap = std::size_t{64} << 10;
constexpr std::size_t kCacheCap = std::size_t{16} << 20;

// A JSON object of exactly `size` bytes: `head` fields, then a padding string, then `tail` fields.
std::string json_of_size(std::size_t size, const std::string& head, const std::string& tail = "") {
    const std::string open = "{" + head + "\"pad\":\"";
    const std::string close = "\"" + tail + "}";
    return open + std::string(size - open.size() - close.size(), 'x') + close;
}

struct PayloadCase {
    const char* name;
    std::size_t size;
    std::optional<std::string> cap;  // VESK_TEST_MAX_PAYLOAD_BYTES; nullopt: the real cap
    std::optional<std::string> env_session;
    bool finds_agent;
    const char* says;  // nullptr: standard error stays empty
};

TEST(InputCaps, PayloadUpToItsCapIsReadAndALargerOneIsNamed) {
    const std::string session_field = std::string("\"session_id\":\"") + kSession + "\",";
    const PayloadCase cases[] = {
        // A long prompt passes 1 MiB; the real cap is far above that.
        {"a payload of 3 MiB", std::size_t{3} << 20, std::nullopt, std::nullopt, true, nullptr},
        {"payload exactly at the cap", 4096, "4096", std::nullopt, true, nullptr},
        {"payload one byte over, session only in it", 4097, "4096", std::nullopt, false,
         "ignoring the hook payload: it is larger than the limit of 4096 bytes"},
        {"payload one byte over, session in the environment", 4097, "4096", kSession, true,
         "ignoring the hook payload: it is larger than the limit of 4096 bytes; using VESK_SESSION_ID only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        auto env = home.env();
        env["VESK_SESSION_ID"] = c.env_session;
        env["VESK_TEST_MAX_PAYLOAD_BYTES"] = c.cap;

        const auto run = run_vesk({"hook-idle"}, json_of_size(c.size, session_field), env);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(path_exists(perch / ".idle-ready"), c.finds_agent) << run.err;
        if (c.says == nullptr) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
        if (!c.finds_agent) {
            EXPECT_NE(run.err.find("no session id"), std::string::npos) << run.err;
        }
    }
}

struct StoredInputCase {
    const char* name;
    std::function<void(const VeskHome&, const std::filesystem::path& perch)> prepare;
    bool finds_agent;
    const char* says;  // nullptr: standard error stays empty
};

TEST(InputCaps, RecordsAndTheCacheOverTheirCapsAreNamed) {
    const std::string session_field = std::string("\"session_id\":\"") + kSession + "\",";
    const std::string session_last = std::string(",\"session_id\":\"") + kSession + "\"";
    const StoredInputCase cases[] = {
        {"info.json exactly at the cap, the session last",
         [&](const VeskHome&, const auto& perch) { write_file(perch / "info.json", json_of_size(kInfoCap, "", session_last)); },
         true, nullptr},
        {"info.json one byte over, the session first",
         [&](const VeskHome&, const auto& perch) {
             write_file(perch / "info.json", json_of_size(kInfoCap + 1, session_field));
         },
         false, "larger than the limit of 65536 bytes"},
        // A quick look at the record's start cannot see this session: it must not rule it out.
        {"info.json one byte over, the session beyond the cap",
         [&](const VeskHome&, const auto& perch) {
             write_file(perch / "info.json", json_of_size(kInfoCap + 1, "", session_last));
         },
         false, "larger than the limit of 65536 bytes"},
        {"session cache one byte over",
         [&](const VeskHome& home, const auto&) {
             std::filesystem::create_directories(home.veskery());
             write_file(home.cache_file(), json_of_size(kCacheCap + 1, "\"other\":\"" + std::string(kAgent) + "\","));
         },
         true, "larger than the limit of 16777216 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        c.prepare(home, perch);

        const auto run = home.hook("hook-idle", kSession);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(path_exists(perch / ".idle-ready"), c.finds_agent) << run.err;
        if (c.says == nullptr) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
        if (c.finds_agent) {
            // Found again by reading the perches, and the cache holds the answer.
            EXPECT_NE(read_file(home.cache_file()).find(kAgent), std::string::npos);
            EXPECT_LT(read_file(home.cache_file()).size(), 1000u);
        }
    }
}

}  // namespace
}  // namespace vesk_test
