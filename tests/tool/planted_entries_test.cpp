// Entries planted where the tool keeps its files: links are replaced or refused, never written
// through, and FIFOs or links in other perches never stop a lookup.

#include <gtest/gtest.h>

#include <functional>

#include "vesk_home.hpp"

namespace vesk_test {
namespace {

// Plants a link, a FIFO or an odd directory where the tool looks for its own entries, then runs
// the commands. A link at a sentinel or the session cache is replaced by a regular file and the
// command succeeds; a link at the spool or its journal makes deliver fail and is left alone.
// Oddities in neighbouring perches, or FIFOs at the cache and the sentinels, must not keep
// deliver, hook-check and hook-idle, run in that order, from reaching the right perch.
constexpr const char* kAgent = "link-agent";
constexpr const char* kSession = "test-session-link";
constexpr const char* kPrecious = "precious content";

struct PlantedLink {
    const char* name;
    std::function<std::filesystem::path(const VeskHome&, const std::filesystem::path& perch)> where;
    std::function<VeskRun(const VeskHome&)> run;
    int code;
    bool replaced_by_file;  // else the link is left as it is and the command refuses
};

VeskRun deliver_once(const VeskHome& home) { return home.deliver(kAgent, "sender", "hello"); }
// With no spool this run has nothing to show, but finding the session still writes the cache,
// which is where its case plants the link.
VeskRun check_once(const VeskHome& home) { return home.hook("hook-check", kSession); }
VeskRun idle_once(const VeskHome& home) { return home.hook("hook-idle", kSession); }

TEST(PlantedEntries, LinksAreNeverWrittenThrough) {
    const PlantedLink links[] = {
        {".has-messages, deliver", [](const auto&, const auto& perch) { return perch / ".has-messages"; }, deliver_once,
         0, true},
        {".idle-ready, hook-idle", [](const auto&, const auto& perch) { return perch / ".idle-ready"; }, idle_once, 0,
         true},
        {".session-cache, hook-check", [](const auto& home, const auto&) { return home.cache_file(); }, check_once, 0,
         true},
        {"spool.db, deliver", [](const auto&, const auto& perch) { return perch / "spool.db"; }, deliver_once, 1,
         false},
        {"spool.db-wal, deliver", [](const auto&, const auto& perch) { return perch / "spool.db-wal"; }, deliver_once,
         1, false},
    };
    for (const auto& link : links) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(link.name) + (dangling ? ", dangling" : ", to a file"));
            VeskHome home;
            const auto perch = home.make_perch(kAgent, kSession);
            const auto target = home.path() / "outside.txt";
            if (!dangling) write_file(target, kPrecious);
            // The path is asked for only after the perch exists, since a link can be created only
            // in an existing directory.
            const auto planted = link.where(home, perch);
            std::filesystem::create_symlink(target, planted);

            const auto run = link.run(home);
            EXPECT_EQ(run.code, link.code) << run.err;
            if (dangling) {
                EXPECT_FALSE(path_exists(target)) << "a file was created through the link";
            } else {
                EXPECT_EQ(read_file(target), kPrecious);
            }
            // is_symlink looks at the entry itself, while is_regular_file follows links, so the
            // check below proves a replacement only together with this one.
            EXPECT_EQ(std::filesystem::is_symlink(planted), !link.replaced_by_file);
            if (link.replaced_by_file) {
                EXPECT_TRUE(std::filesystem::is_regular_file(planted));
            } else {
                EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
                EXPECT_FALSE(path_exists(perch / ".has-messages"));
            }
        }
    }
}

struct PlantedOddity {
    const char* name;
    std::function<void(const VeskHome&, const std::filesystem::path& perch)> plant;
};

TEST(PlantedEntries, FifosAndLinksNeverStopALookup) {
    // The names starting with "a-" sort ahead of link-agent, so a lookup that goes by name meets
    // the oddity before the real perch.
    const PlantedOddity oddities[] = {
        {"FIFO as another perch's info.json",
         [](const auto& home, const auto&) {
             const auto other = home.make_perch("a-first-agent", "other-session");
             // A FIFO cannot be created where a file exists, so the record goes first. A plain
             // open for reading would then wait for a writer that never comes.
             std::filesystem::remove(other / "info.json");
             make_fifo(other / "info.json");
         }},
        {"FIFO as the session cache", [](const auto& home, const auto&) { make_fifo(home.cache_file()); }},
        {"FIFO as .has-messages and .idle-ready",
         [](const auto&, const auto& perch) {
             // A plain open for writing would wait for a reader here, so the sentinels have to be
             // replaced rather than opened.
             make_fifo(perch / ".has-messages");
             make_fifo(perch / ".idle-ready");
         }},
        {"link to this perch under another name, sorted first",
         [](const auto& home, const auto& perch) { std::filesystem::create_directory_symlink(perch, home.veskery() / "a-link"); }},
        {"directory named by no plain id, naming this session, sorted first",
         [](const auto& home, const auto&) { home.make_perch("\x01odd-agent", kSession); }},
        {"link as another perch's info.json",
         [](const auto& home, const auto& perch) {
             // The link leads to a record that names this session. Following it would make
             // a-first-agent look like the owner, and the message would be looked for in the wrong
             // perch.
             const auto other = home.make_perch("a-first-agent", "other-session");
             std::filesystem::remove(other / "info.json");
             std::filesystem::create_symlink(perch / "info.json", other / "info.json");
         }},
    };
    for (const auto& oddity : oddities) {
        SCOPED_TRACE(oddity.name);
        VeskHome home;
        const auto perch = home.make_perch(kAgent, kSession);
        oddity.plant(home, perch);

        const auto delivered = home.deliver(kAgent, "sender", "through the oddity");
        ASSERT_EQ(delivered.code, 0) << delivered.err;
        const auto check = home.hook("hook-check", kSession);
        EXPECT_EQ(check.code, 0);
        EXPECT_NE(check.out.find("through the oddity"), std::string::npos) << check.err;
        EXPECT_FALSE(path_exists(perch / ".has-messages"));
        const auto idle = home.hook("hook-idle", kSession);
        EXPECT_EQ(idle.code, 0);
        EXPECT_TRUE(std::filesystem::is_regular_file(perch / ".idle-ready")) << idle.err;
        EXPECT_NE(read_file(home.cache_file()).find(std::string("\"") + kAgent + "\""), std::string::npos);
    }
}

TEST(PlantedEntries, DeliverRefusesAPerchThatIsALink) {
    VeskHome home;
    const auto real = home.make_perch(kAgent, kSession);
    // The target is a complete perch that deliver could use, so only the link gives it a reason to
    // refuse.
    std::filesystem::create_directory_symlink(real, home.veskery() / "alias-agent");

    const auto run = home.deliver("alias-agent", "sender", "hello");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("no perch"), std::string::npos) << run.err;
    EXPECT_FALSE(path_exists(real / "spool.db"));
}

}  // namespace
}  // namespace vesk_test
