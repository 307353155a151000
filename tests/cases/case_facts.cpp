// The case facts table: one row per case of cases/, in any order.

#include "case_facts.hpp"

#include "harness/core/failure.hpp"

namespace cases_test {
namespace {

// Starts the expected text of the rows where a step around the checks fails, such as opening the
// spool or reading the session cache, instead of a check itself. Those rows use
// Expect::message_prefix, so what follows the quoted part is left open. The table copies this
// string when case_facts() first runs, so that first call must come after this file's
// namespace-scope objects are initialised, not from another file's static initialiser.
const std::string setup_step = std::string(harness::setup_step_failed_text) + ": ";

// Every White_Space code point, percent-encoded.
constexpr const char* all_white_space =
    "check-print=%09%0A%0B%0C%0D%20%C2%85%C2%A0%E1%9A%80%E2%80%80%E2%80%81%E2%80%82%E2%80%83%E2%80%84%E2%80%85%E2%80%86"
    "%E2%80%87%E2%80%88%E2%80%89%E2%80%8A%E2%80%A8%E2%80%A9%E2%80%AF%E2%81%9F%E3%80%80";

}  // namespace

// Builds the text a failed equality check is expected to report, in the layout of Rust's
// assert_eq!. The rows pass the value found as `left` and the value wanted as `right`: an exit
// code of 1 where 0 is required is eq_failure("hook-check should always exit 0", 1, 0), and a
// deleted message row is a count of 0 against 1. Swapping the two would still compile but no
// longer match.
std::string eq_failure(std::string_view message, int left, int right) {
    std::string text = "assertion `left == right` failed";
    // With no message the colon goes too, so eq_failure("", 2, 0) starts with "assertion `left ==
    // right` failed" and a line feed. A message is added untrimmed: one ending in "stderr: " keeps
    // its space, and one ending in a line feed leaves an empty line before the left value.
    if (!message.empty()) text += ": " + std::string(message);
    // The uneven indent is part of the expected text: two spaces before "left" and one before
    // "right" line the colons up. The text ends right after the second number, without a line
    // feed, so for 1 and 0 the last line is " right: 0".
    return text + "\n  left: " + std::to_string(left) + "\n right: " + std::to_string(right);
}

const std::vector<CaseFacts>& case_facts() {
    // Built once, at the first call, and constant from then on. The designated initialisers must
    // keep the order in which CaseFacts declares its fields. In directives, bytes are
    // percent-encoded, while the expected text holds them as they should be reported: "%0A" is
    // matched by a line feed, and an invalid "%FF" by the three bytes of U+FFFD. Output counts as
    // empty if it is all white space, yet is quoted untrimmed, so "%20x%20" is expected back with
    // both spaces. A new row has to follow the same conventions.
    static const std::vector<CaseFacts> table = {
        {.name = "hook_check_no_messages_returns_empty",
         .first_command = "hook-check",
         .spawn_error = "failed to spawn hook-check",
         .seeds_spool = false,
         .fault_rows = {
            {"EmptyExit1", "check-exit=1", Expect::message, eq_failure("hook-check should always exit 0", 1, 0)},
            {"EmptyExitBeforeOutput", "check-exit=1;check-print=x", Expect::message,
             eq_failure("hook-check should always exit 0", 1, 0)},
            {"EmptyPrintsX", "check-print=x%0A", Expect::message,
             "hook-check with no messages should produce empty stdout, got: x\n"},
            {"EmptyShowsOutputUntrimmed", "check-print=%20x%20", Expect::message,
             "hook-check with no messages should produce empty stdout, got:  x "},
            {"EmptyZeroWidthSpaceIsOutput", "check-print=%E2%80%8B", Expect::message,
             "hook-check with no messages should produce empty stdout, got: \xE2\x80\x8B"},
            {"EmptyInvalidByteBetweenSpaces", "check-print=%C2%A0%FF%C2%A0", Expect::message,
             "hook-check with no messages should produce empty stdout, got: \xC2\xA0\xEF\xBF\xBD\xC2\xA0"},
            {"EmptyLineFeedPasses", "check-print=%0A", Expect::pass, ""},
            {"EmptySpacesTabsReturnsPass", "check-print=%20%09%0D%20", Expect::pass, ""},
            {"EmptyEveryWhiteSpacePasses", all_white_space, Expect::pass, ""},
            {"EmptyStderrWarningPasses", "check-stderr=warning: nothing to do%0A", Expect::pass, ""},
            // A tool need not read its input: leaving it unread is judged by the
            // checks, a crash by its exit code, and a descendant that keeps the
            // output pipes open does not hold the case.
            {"EmptyCrashIsItsExitCode", "check-crash", Expect::message,
             eq_failure("hook-check should always exit 0", 139, 0)},
            {"EmptyInputUnreadPasses", "check-quit=0", Expect::pass, ""},
            {"EmptyLingeringChildPasses", "check-linger", Expect::pass, ""},
         }},
        {.name = "hook_check_clears_idle_ready",
         .first_command = "hook-check",
         .spawn_error = "failed to spawn hook-check",
         .seeds_spool = false,
         .fault_rows = {
            {"ClearsExit2", "check-exit=2", Expect::message, eq_failure("", 2, 0)},
            {"ClearsKeepsIdleReady", "check-touch=.idle-ready", Expect::message,
             ".idle-ready should be cleared by hook-check (agent is busy)"},
            {"ClearsLeavesIdleReadyAsFound", "check-keep=.idle-ready", Expect::message,
             ".idle-ready should be cleared by hook-check (agent is busy)"},
            {"ClearsIdleReadyDirectory", "check-mkdir=.idle-ready", Expect::message,
             ".idle-ready should be cleared by hook-check (agent is busy)"},
            {"ClearsInputUnread", "check-quit=0", Expect::message,
             ".idle-ready should be cleared by hook-check (agent is busy)"},
            {"ClearsWhateverPrintedPasses", "check-print=busy%0A;check-stderr=noise", Expect::pass, ""},
         }},
        {.name = "hook_check_drains_pending_message",
         .first_command = "hook-check",
         .spawn_error = "failed to spawn hook-check",
         .seeds_spool = true,
         .fault_rows = {
            {"DrainsExit2", "check-exit=2", Expect::message, eq_failure("hook-check should always exit 0", 2, 0)},
            {"DrainsNoOutput", "check-silence", Expect::message,
             "hook-check should output hookSpecificOutput JSON, got: "},
            {"DrainsNoHookJson", "check-silence;check-print=<vesk_messages>Hello from integration test",
             Expect::message,
             "hook-check should output hookSpecificOutput JSON, got: <vesk_messages>Hello from integration test"},
            {"DrainsTreatsAsExpired",
             "check-silence;check-print={\"hookSpecificOutput\":\"<vesk_messages></vesk_messages>\"}", Expect::message,
             "hook-check should include message body in output, got: "
             "{\"hookSpecificOutput\":\"<vesk_messages></vesk_messages>\"}"},
            {"DrainsPartOfTheBody",
             "check-silence;check-print=hookSpecificOutput <vesk_messages>Hello</vesk_messages>", Expect::message,
             "hook-check should include message body in output, got: hookSpecificOutput "
             "<vesk_messages>Hello</vesk_messages>"},
            {"DrainsUpperCaseTag",
             "check-silence;check-print=hookSpecificOutput <VESK_MESSAGES>Hello from integration test</VESK_MESSAGES>",
             Expect::message,
             "hook-check should wrap messages in vesk_messages XML, got: hookSpecificOutput "
             "<VESK_MESSAGES>Hello from integration test</VESK_MESSAGES>"},
            {"DrainsSingularTag",
             "check-silence;check-print=hookSpecificOutput <vesk_message>Hello from integration test</vesk_message>",
             Expect::message,
             "hook-check should wrap messages in vesk_messages XML, got: hookSpecificOutput "
             "<vesk_message>Hello from integration test</vesk_message>"},
            {"DrainsKeepsHasMessages", "check-touch=.has-messages", Expect::message,
             ".has-messages sentinel should be cleared after hook-check drain"},
            {"DrainsLeavesHasMessagesAsFound", "check-keep=.has-messages", Expect::message,
             ".has-messages sentinel should be cleared after hook-check drain"},
            {"DrainsHasMessagesDirectory", "check-mkdir=.has-messages", Expect::message,
             ".has-messages sentinel should be cleared after hook-check drain"},
            {"DrainsDeletesRow", "check-sql=DELETE FROM messages", Expect::message,
             eq_failure("spool message should be marked delivered after hook-check", 0, 1)},
            {"DrainsAddsPendingRow",
             "check-sql=INSERT INTO messages (from_id, body, created_at) VALUES ('x', 'y', 0)", Expect::message,
             eq_failure("no pending messages should remain after hook-check", 1, 0)},
            {"DrainsSpoolNotADatabase", "check-write=spool.db:this is not a database", Expect::message_prefix,
             setup_step + "sqlite error 26"},
            {"DrainsSpoolFifo", "check-fifo=spool.db", Expect::message_prefix,
             setup_step + "invalid data: expected a regular file, found a FIFO: "},
            {"DrainsTextsInAnyOrderPass",
             "check-silence;check-print=vesk_messages%0AHello from integration test%0A{\"hookSpecificOutput\":1}",
             Expect::pass, ""},
         }},
        {.name = "session_cache_populated_on_lookup",
         .first_command = "hook-check",
         .spawn_error = "failed to spawn hook-check",
         .seeds_spool = false,
         .fault_rows = {
            {"CacheExit1", "check-exit=1", Expect::message, eq_failure("", 1, 0)},
            {"CacheMissing", "check-remove=../.session-cache", Expect::message,
             "session cache should be populated after hook-check lookup"},
            {"CacheInsidePerch", "check-move=../.session-cache:.session-cache", Expect::message,
             "session cache should be populated after hook-check lookup"},
            {"CacheDirectory", "check-mkdir=../.session-cache", Expect::message_prefix,
             setup_step + "os error 21 (is a directory)"},
            {"CacheFifo", "check-fifo=../.session-cache", Expect::message_prefix,
             setup_step + "invalid data: expected a regular file, found a FIFO: "},
            {"CacheInvalidUtf8", "check-write=../.session-cache:test-session-cache-006 cache-agent %FF",
             Expect::message_prefix, setup_step + "invalid data"},
            {"CacheWithoutSession", "check-write=../.session-cache:cache-agent", Expect::message,
             "session cache should contain the session_id, got: cache-agent"},
            {"CacheWithoutAgent", "check-write=../.session-cache:{\"test-session-cache-006\":\"other\"}",
             Expect::message, "session cache should map session_id to vesk_id, got: {\"test-session-cache-006\":\"other\"}"},
            {"CacheAgentCutShort", "check-write=../.session-cache:{\"test-session-cache-006\":\"cache-agen\"}",
             Expect::message,
             "session cache should map session_id to vesk_id, got: {\"test-session-cache-006\":\"cache-agen\"}"},
            {"CacheAnyFormatPasses", "check-write=../.session-cache:cache-agent=test-session-cache-006",
             Expect::pass, ""},
         }},
        {.name = "hook_idle_sets_idle_ready",
         .first_command = "hook-idle",
         .spawn_error = "failed to spawn hook-idle",
         .seeds_spool = false,
         .fault_rows = {
            {"IdleExit1", "idle-exit=1", Expect::message, eq_failure("hook-idle should always exit 0", 1, 0)},
            {"IdleNoSentinel", "idle-remove=.idle-ready", Expect::message, ".idle-ready should be set by hook-idle"},
            {"IdleSentinelDirectoryPasses", "idle-mkdir=.idle-ready", Expect::pass, ""},
            {"IdleWhateverPrintedPasses", "idle-print=idle%0A;idle-stderr=noise", Expect::pass, ""},
         }},
        {.name = "hook_idle_leaves_messages_for_poll",
         .first_command = "hook-idle",
         .spawn_error = "failed to spawn hook-idle",
         .seeds_spool = false,
         .fault_rows = {
            {"PollExit1", "idle-exit=1", Expect::message, eq_failure("", 1, 0)},
            {"PollPrintsLineFeed", "idle-print=%0A", Expect::message,
             "hook-idle should produce no stdout (Stop has no hookSpecificOutput), got: \n"},
            {"PollPrintsMessage", "idle-print=Late message for idle drain", Expect::message,
             "hook-idle should produce no stdout (Stop has no hookSpecificOutput), got: Late message for idle drain"},
            {"PollDeletesMessage", "idle-inbox-clear", Expect::message,
             eq_failure("inbox message should remain for poll to deliver", 0, 1)},
            {"PollRenamesExtension", "idle-inbox-rename=late.msg.done", Expect::message,
             eq_failure("inbox message should remain for poll to deliver", 0, 1)},
            {"PollAddsMessage", "idle-write=inbox/extra.msg:x", Expect::message,
             eq_failure("inbox message should remain for poll to deliver", 2, 1)},
            {"PollInboxGone", "idle-remove=inbox", Expect::message_prefix, setup_step + "os error 2 (not found)"},
            {"PollNoSentinel", "idle-remove=.idle-ready", Expect::message,
             ".idle-ready should be set after hook-idle completes"},
            {"PollMovedMessagePasses", "idle-inbox-rename=moved.msg", Expect::pass, ""},
         }},
        {.name = "full_hook_chain_deliver_check_idle",
         .first_command = "deliver",
         .spawn_error = "deliver failed",
         .seeds_spool = false,
         .fault_rows = {
            {"ChainDeliverExit2", "deliver-stderr=cannot store message%0A;deliver-exit=2", Expect::message,
             eq_failure("deliver should exit 0, stderr: cannot store message\n", 2, 0)},
            {"ChainDeliverStderrDecoded", "deliver-stderr=bad %FF byte;deliver-exit=1", Expect::message,
             eq_failure("deliver should exit 0, stderr: bad \xEF\xBF\xBD byte", 1, 0)},
            {"ChainDeliverCrash", "deliver-crash", Expect::message,
             eq_failure("deliver should exit 0, stderr: ", 139, 0)},
            {"ChainDeliverNoSentinel", "deliver-remove=.has-messages", Expect::message,
             ".has-messages should be set after deliver"},
            {"ChainCheckExit3", "check-exit=3", Expect::message, eq_failure("", 3, 0)},
            {"ChainCheckSilent", "check-silence", Expect::message,
             "hook-check should output the delivered message, got: "},
            {"ChainCheckKeepsHasMessages", "check-touch=.has-messages", Expect::message,
             "assertion failed: !perch.join(\".has-messages\").exists()"},
            {"ChainCheckSetsIdle", "check-touch=.idle-ready", Expect::message,
             "assertion failed: !perch.join(\".idle-ready\").exists()"},
            {"ChainIdleExit1", "idle-exit=1", Expect::message, eq_failure("", 1, 0)},
            {"ChainIdleReprints", "idle-print=Chain test message", Expect::message,
             "hook-idle should NOT re-output already drained messages"},
            {"ChainIdleNoSentinel", "idle-remove=.idle-ready", Expect::message,
             ".idle-ready should be set after hook-idle"},
            {"ChainDeliverOutputIgnored", "deliver-print=stored%0A", Expect::pass, ""},
            {"ChainMessageInsideOtherOutputPasses", "check-silence;check-print=[[Chain test message]]",
             Expect::pass, ""},
         }},
    };
    // Hands out the table itself, not a copy. As the vector isn't changed after it is built,
    // references and pointers to its rows hold until static objects are destroyed at program exit,
    // and facts_of() relies on this.
    return table;
}

// Finds the row for a case by its full name, compared exactly and with case: "hook_check" finds
// nothing, although several names begin with it. It walks the table from the start, which needs no
// sorting and is why rows may stand in any order. The pointer refers into the shared table, so the
// caller must not delete it.
const CaseFacts* facts_of(std::string_view case_name) {
    // The loop variable has to be a reference: its address is returned, and with a copy that
    // address would be dead once the function ends. The first match wins, so a second row under
    // the same name would not be found from here.
    for (const CaseFacts& facts : case_facts())
        if (facts.name == case_name) return &facts;
    // An unknown name is reported by a null pointer, not an exception, so callers must test the
    // result before using it. An empty name ends up here too, because every row has a name.
    return nullptr;
}

}  // namespace cases_test
