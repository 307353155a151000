// The link rule: the path to the tool home is the user's and may lead through links; inside the
// tool home nothing is read or written through a link, at any level and by every command alike.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "vesk_home.hpp"

namespace vesk_test {
namespace {

// Runs deliver, hook-check and hook-idle in homes where a link or a very long path sits at a
// chosen place. With the link above the tool home, the commands must work as usual, which is
// checked through the direct path to the same perch. With the link inside, its target is prepared
// first, the commands run, and the target must then be unchanged. A refusal depends on the
// command: deliver exits with 1, while the hooks exit with 0 and print nothing on standard output.
constexpr const char* kAgent = "link-agent";
constexpr const char* kSession = "S-link";
constexpr const char* kPrecious = "precious content";

struct LinkedHome {
    const char* name;
    bool ryx_home_set;  // else the tool home is found through HOME alone
};

TEST(LinkRule, AHomeReachedThroughALinkWorksForEveryCommand) {
    const LinkedHome homes[] = {{"RYX_HOME through a link", true}, {"HOME through a link, no RYX_HOME", false}};
    for (const auto& linked : homes) {
        SCOPED_TRACE(linked.name);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        // As with a linked temporary directory: the whole home is reached through the link.
        const auto via = home.path() / "via-link";
        // The link leads back to the directory that holds it, so via-link/.ryx and .ryx are the
        // same directory and `perch` shows the results without passing the link.
        std::filesystem::create_directory_symlink(home.path(), via);
        EnvOverrides env{{"HOME", via.string()},
                         {"RYX_HOME", linked.ryx_home_set ? std::optional<std::string>((via / ".ryx").string()) : std::nullopt}};

        const auto delivered = home.deliver(kAgent, "sender", "through the linked home", env);
        ASSERT_EQ(delivered.code, 0) << delivered.err;
        EXPECT_TRUE(path_exists(perch / ".has-messages"));

        const auto check = home.hook("hook-check", kSession, env);
        EXPECT_EQ(check.code, 0);
        EXPECT_NE(additional_context(check.out).find("through the linked home"), std::string::npos) << check.err;
        EXPECT_FALSE(path_exists(perch / ".has-messages"));
        EXPECT_EQ(spool_rows(perch).at(0).delivered, 1);

        const auto idle = home.hook("hook-idle", kSession, env);
        EXPECT_EQ(idle.code, 0);
        EXPECT_EQ(idle.err, "");
        EXPECT_TRUE(std::filesystem::is_regular_file(perch / ".idle-ready"));
        EXPECT_NE(read_file(home.cache_file()).find(kAgent), std::string::npos);
    }
}

struct InnerLink {
    const char* name;
    // Plants the link inside `home`, pointing into `outside`, which holds a perch of its own
    // naming the session with a pending message.
    std::function<void(const VeskHome& home, const std::filesystem::path& outside)> plant;
};

TEST(LinkRule, LinksInsideTheHomeAreFollowedByNoCommand) {
    const InnerLink links[] = {
        {"veskery is a link",
         [](const VeskHome& home, const std::filesystem::path& outside) {
             // A link cannot be created while a directory still holds the name.
             std::filesystem::remove_all(home.veskery());
             std::filesystem::create_directory_symlink(outside, home.veskery());
         }},
        {"the perch is a link",
         [](const VeskHome& home, const std::filesystem::path& outside) {
             std::filesystem::create_directories(home.veskery());
             std::filesystem::create_directory_symlink(outside / kAgent, home.perch(kAgent));
         }},
        {"the perch is a link the session cache names",
         [](const VeskHome& home, const std::filesystem::path& outside) {
             std::filesystem::create_directories(home.veskery());
             std::filesystem::create_directory_symlink(outside / kAgent, home.perch(kAgent));
             // The cache names the agent directly, without a search through the perches, so the
             // link has to be refused on this way in as well.
             write_file(home.cache_file(), nlohmann::json{{kSession, kAgent}}.dump());
         }},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        VeskHome home;
        // The outside tree is laid out as a veskery directory exactly as the tool would use it.
        VeskHome elsewhere;
        const auto outside_perch = elsewhere.make_perch(kAgent, kSession);
        seed_spool(outside_perch, "friend", "must stay where it is", 0, 0);
        // hook-check clears `.idle-ready` and marks rows delivered, so a run that passed through
        // the link would change the snapshot taken below.
        write_file(outside_perch / ".idle-ready", "");
        link.plant(home, elsewhere.veskery());
        const auto before = tree_snapshot(elsewhere.path());

        const auto delivered = home.deliver(kAgent, "sender", "must not be stored");
        EXPECT_EQ(delivered.code, 1);
        EXPECT_NE(delivered.err.find("link"), std::string::npos) << delivered.err;
        for (const char* command : {"hook-check", "hook-idle"}) {
            const auto run = home.hook(command, kSession);
            EXPECT_EQ(run.code, 0) << command;
            EXPECT_EQ(run.out, "") << command;
            EXPECT_NE(run.err, "") << command << ": the refusal is noted";
        }

        EXPECT_EQ(tree_snapshot(elsewhere.path()), before) << "something was written through the link";
        // The link itself must survive: the commands refuse it and do not replace it.
        EXPECT_TRUE(std::filesystem::is_symlink(home.veskery()) || std::filesystem::is_symlink(home.perch(kAgent)));
        // With veskery as the link, the cache path would lead into the outside tree, so it is read
        // only when veskery is real. The case with a prepared cache starts with an entry for the
        // agent, which must be gone by now.
        if (!std::filesystem::is_symlink(home.veskery()) && path_exists(home.cache_file())) {
            EXPECT_EQ(read_file(home.cache_file()).find(kAgent), std::string::npos) << "a linked perch was cached";
        }
    }
}

struct SpoolLink {
    const char* file;
    const char* command;
    bool seeded;  // a real spool with one pending row beside the link
    int code;
};

TEST(LinkRule, LinksAtTheSpoolAndItsJournalsAreRefusedByEveryCommand) {
    // For hook-check a journal link needs a real spool beside it, since without spool.db there is
    // nothing to read and the run would end quietly. deliver needs none, as it makes the spool
    // itself. The hooks exit with 0 even when they refuse.
    const SpoolLink links[] = {
        {"spool.db", "deliver", false, 1},           {"spool.db-wal", "deliver", false, 1},
        {"spool.db-shm", "deliver", false, 1},       {"spool.db-journal", "deliver", false, 1},
        {"spool.db", "hook-check", false, 0},        {"spool.db-wal", "hook-check", true, 0},
        {"spool.db-shm", "hook-check", true, 0},     {"spool.db-journal", "hook-check", true, 0},
        {"spool.db-wal", "hook-idle", true, 0},
    };
    for (const auto& link : links) {
        // A link to a file shows whether existing content is overwritten; a dangling one shows
        // whether opening it creates the target.
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(link.file) + ", " + link.command + (dangling ? ", dangling" : ", to a file"));
            VeskHome home;
            const auto perch = home.make_perch(kAgent, kSession);
            // Seeding comes before the link, because SQLite refuses the spool once the link is in
            // place. The test writes no `.has-messages` itself, so the one expected after
            // hook-check has to come from that run.
            if (link.seeded) seed_spool(perch, "friend", "stays pending", 0, 0);
            const auto target = home.path() / "outside.txt";
            if (!dangling) write_file(target, kPrecious);
            std::filesystem::create_symlink(target, perch / link.file);

            const std::string command = link.command;
            const auto run = command == "deliver" ? home.deliver(kAgent, "sender", "hello") : home.hook(command, kSession);
            EXPECT_EQ(run.code, link.code) << run.err;
            EXPECT_EQ(run.out, "");
            if (dangling) {
                EXPECT_FALSE(path_exists(target)) << "a file was created through the link";
            } else {
                EXPECT_EQ(read_file(target), kPrecious);
            }
            EXPECT_TRUE(std::filesystem::is_symlink(perch / link.file));
            // hook-idle succeeds here although a journal is a link: it only has to leave its
            // sentinel, so the checks for a refusal do not apply.
            if (command == "hook-idle") {
                EXPECT_TRUE(std::filesystem::is_regular_file(perch / ".idle-ready")) << run.err;
                continue;
            }
            EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
            // deliver announces nothing it did not store; hook-check keeps announcing what it left.
            EXPECT_EQ(path_exists(perch / ".has-messages"), command == "hook-check");
            if (link.seeded) {
                std::filesystem::remove(perch / link.file);  // SQLite here refuses it as well
                const auto rows = spool_rows(perch);
                ASSERT_EQ(rows.size(), 1u);
                EXPECT_EQ(rows[0].delivered, 0);
            }
        }
    }
}

TEST(LinkRule, AHomePathLongerThanSqliteTakesWorks) {
    // About 600 bytes down to the spool: SQLite's own limit is 512.
    std::filesystem::path deep;
    // Twelve names of 45 bytes and 11 slashes make 551 bytes before the home's own directories are
    // added. Each name stays well below the usual limit of 255 bytes for one name, so only the
    // whole path is long.
    for (int i = 0; i < 12; ++i) deep /= std::string(45, static_cast<char>('a' + i));
    VeskHome home(deep / ".ryx");
    ASSERT_GT((home.perch(kAgent) / "spool.db").string().size(), 600u);
    const auto perch = home.make_perch(kAgent, kSession);

    const auto delivered = home.deliver(kAgent, "sender", "from deep down");
    ASSERT_EQ(delivered.code, 0) << delivered.err;
    EXPECT_TRUE(path_exists(perch / ".has-messages"));
    const auto check = home.hook("hook-check", kSession);
    EXPECT_NE(additional_context(check.out).find("from deep down"), std::string::npos) << check.err;
    EXPECT_FALSE(path_exists(perch / ".has-messages"));
    const auto idle = home.hook("hook-idle", kSession);
    EXPECT_EQ(idle.code, 0);
    EXPECT_TRUE(path_exists(perch / ".idle-ready")) << idle.err;
}

TEST(LinkRule, AHomePathOverThePlatformLimitIsRefusedWithItsLength) {
    VeskHome home;
    // Each round adds 101 bytes, so the path ends between 5000 and 5100 bytes, over the limit,
    // while each added name is only 100 bytes long. The path is not created on disk, only passed
    // in the environment.
    std::string too_long = home.path().string();
    while (too_long.size() < 5000) too_long += "/" + std::string(100, 'x');
    const auto run = home.deliver(kAgent, "sender", "hello", {{"RYX_HOME", too_long}});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("is " + std::to_string(too_long.size()) + " bytes long"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("at most 4095 bytes"), std::string::npos) << run.err;
    // The refusal must come from the tool's own length check and not from SQLite.
    EXPECT_EQ(run.err.find("SQLite"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vesk_test
