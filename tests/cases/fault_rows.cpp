/*
 * Pairs each deliberate fault of the tool double with what the harness must then report: a pass,
 * an exact failure message, or the beginning of one. The rows are plain data, grouped by the case
 * they are meant for, and are built once on the first call. A test run hands the fault text to the
 * double through FAULT_VESK, runs the named case alone and compares the reported message with the
 * row. Expected texts are written out in full or put together by eq_failure and the setup prefix,
 * so a changed wording in a case has to be changed here as well.
 */
#include "fault_rows.hpp"

#include "harness/core/failure.hpp"

namespace cases_test {
namespace {

// Begins the expected message of rows where a step around the checks fails, such as reading a file
// that turned into a directory, and not a check itself. The table copies this string while it is
// being built, so fault_rows() must not be called before the static initialisation of this file is
// done. The wording comes from the harness constant, while the ": " after it is fixed here.
const std::string setup_step = std::string(harness::setup_step_failed_text) + ": ";

// Every White_Space code point, percent-encoded.
constexpr const char* all_white_space =
    "check-print=%09%0A%0B%0C%0D%20%C2%85%C2%A0%E1%9A%80%E2%80%80%E2%80%81%E2%80%82%E2%80%83%E2%80%84%E2%80%85%E2%80%86"
    "%E2%80%87%E2%80%88%E2%80%89%E2%80%8A%E2%80%A8%E2%80%A9%E2%80%AF%E2%81%9F%E3%80%80";

}  // namespace

// Builds the text of a failed equality check, with the value found on the left and the value
// wanted on the right. For example, ("no pending messages should remain after hook-check", 1, 0)
// gives "assertion `left == right` failed: no pending messages should remain after hook-check",
// then "  left: 1" and " right: 0" on lines of their own.
std::string eq_failure(std::string_view message, int left, int right) {
    std::string text = "assertion `left == right` failed";
    // A check without a message of its own has no colon either: ("", 2, 0) starts with "assertion
    // `left == right` failed" and goes straight on to the line feed.
    if (!message.empty()) text += ": " + std::string(message);
    // "left" is indented by two spaces and "right" by one, so that the colons line up. No line
    // feed follows the last number, and rows are compared exactly, so adding one would break every
    // row built here.
    return text + "\n  left: " + std::to_string(left) + "\n right: " + std::to_string(right);
}

// A fault is a list of steps separated by ";", and the word before the first "-" says which tool
// command it changes: check, idle or deliver. Bytes that are awkward to write are percent-encoded,
// so "x%0A" prints x and a line feed. Several steps in a row can also pin the order of checks:
// EmptyExitBeforeOutput both exits 1 and prints x, and expects the exit code message, so the exit
// code has to be checked before the output.
const std::vector<FaultRow>& fault_rows() {
    // To trip one check, a row must satisfy those before it. DrainsUpperCaseTag silences the real
    // output and prints hookSpecificOutput and the message body, so only the check for the tag is
    // left to fail. Use message_prefix where the end of the text is not fixed here, such as what
    // follows "found a FIFO: ". In pass rows the message is not looked at. Labels become test
    // names, so they must be unique over all cases and hold only letters, digits and underscores.
    // Two rows mark the edge of trimming: U+200B counts as output, and the byte FF is shown as EF
    // BF BD, which is U+FFFD.
    static const std::vector<FaultRow> table = {
        // hook-check with nothing pending
        {"EmptyExit1", empty_case, "check-exit=1", Expect::message, eq_failure("hook-check should always exit 0", 1, 0)},
        {"EmptyExitBeforeOutput", empty_case, "check-exit=1;check-print=x", Expect::message,
         eq_failure("hook-check should always exit 0", 1, 0)},
        {"EmptyPrintsX", empty_case, "check-print=x%0A", Expect::message,
         "hook-check with no messages should produce empty stdout, got: x\n"},
        {"EmptyShowsOutputUntrimmed", empty_case, "check-print=%20x%20", Expect::message,
         "hook-check with no messages should produce empty stdout, got:  x "},
        {"EmptyZeroWidthSpaceIsOutput", empty_case, "check-print=%E2%80%8B", Expect::message,
         "hook-check with no messages should produce empty stdout, got: \xE2\x80\x8B"},
        {"EmptyInvalidByteBetweenSpaces", empty_case, "check-print=%C2%A0%FF%C2%A0", Expect::message,
         "hook-check with no messages should produce empty stdout, got: \xC2\xA0\xEF\xBF\xBD\xC2\xA0"},
        {"EmptyLineFeedPasses", empty_case, "check-print=%0A", Expect::pass, ""},
        {"EmptySpacesTabsReturnsPass", empty_case, "check-print=%20%09%0D%20", Expect::pass, ""},
        {"EmptyEveryWhiteSpacePasses", empty_case, all_white_space, Expect::pass, ""},
        {"EmptyStderrWarningPasses", empty_case, "check-stderr=warning: nothing to do%0A", Expect::pass, ""},
        // A tool need not read its input: leaving it unread is judged by the
        // checks, a crash by its exit code, and a descendant that keeps the
        // output pipes open does not hold the case.
        {"EmptyCrashIsItsExitCode", empty_case, "check-crash", Expect::message,
         eq_failure("hook-check should always exit 0", 139, 0)},
        {"EmptyInputUnreadPasses", empty_case, "check-quit=0", Expect::pass, ""},
        {"EmptyLingeringChildPasses", empty_case, "check-linger", Expect::pass, ""},

        // hook-check clears idle-ready
        {"ClearsExit2", clears_case, "check-exit=2", Expect::message, eq_failure("", 2, 0)},
        {"ClearsKeepsIdleReady", clears_case, "check-touch=.idle-ready", Expect::message,
         ".idle-ready should be cleared by hook-check (agent is busy)"},
        {"ClearsIdleReadyDirectory", clears_case, "check-mkdir=.idle-ready", Expect::message,
         ".idle-ready should be cleared by hook-check (agent is busy)"},
        {"ClearsInputUnread", clears_case, "check-quit=0", Expect::message,
         ".idle-ready should be cleared by hook-check (agent is busy)"},
        {"ClearsWhateverPrintedPasses", clears_case, "check-print=busy%0A;check-stderr=noise", Expect::pass, ""},

        // hook-check drains a pending message
        {"DrainsExit2", drains_case, "check-exit=2", Expect::message, eq_failure("hook-check should always exit 0", 2, 0)},
        {"DrainsNoOutput", drains_case, "check-silence", Expect::message,
         "hook-check should output hookSpecificOutput JSON, got: "},
        {"DrainsNoHookJson", drains_case, "check-silence;check-print=<vesk_messages>Hello from integration test",
         Expect::message,
         "hook-check should output hookSpecificOutput JSON, got: <vesk_messages>Hello from integration test"},
        {"DrainsTreatsAsExpired", drains_case,
         "check-silence;check-print={\"hookSpecificOutput\":\"<vesk_messages></vesk_messages>\"}", Expect::message,
         "hook-check should include message body in output, got: "
         "{\"hookSpecificOutput\":\"<vesk_messages></vesk_messages>\"}"},
        {"DrainsUpperCaseTag", drains_case,
         "check-silence;check-print=hookSpecificOutput <VESK_MESSAGES>Hello from integration test</VESK_MESSAGES>",
         Expect::message,
         "hook-check should wrap messages in vesk_messages XML, got: hookSpecificOutput "
         "<VESK_MESSAGES>Hello from integration test</VESK_MESSAGES>"},
        {"DrainsSingularTag", drains_case,
         "check-silence;check-print=hookSpecificOutput <vesk_message>Hello from integration test</vesk_message>",
         Expect::message,
         "hook-check should wrap messages in vesk_messages XML, got: hookSpecificOutput "
         "<vesk_message>Hello from integration test</vesk_message>"},
        {"DrainsKeepsHasMessages", drains_case, "check-touch=.has-messages", Expect::message,
         ".has-messages sentinel should be cleared after hook-check drain"},
        {"DrainsHasMessagesDirectory", drains_case, "check-mkdir=.has-messages", Expect::message,
         ".has-messages sentinel should be cleared after hook-check drain"},
        {"DrainsDeletesRow", drains_case, "check-sql=DELETE FROM messages", Expect::message,
         eq_failure("spool message should be marked delivered after hook-check", 0, 1)},
        {"DrainsAddsPendingRow", drains_case,
         "check-sql=INSERT INTO messages (from_id, body, created_at) VALUES ('x', 'y', 0)", Expect::message,
         eq_failure("no pending messages should remain after hook-check", 1, 0)},
        {"DrainsSpoolNotADatabase", drains_case, "check-write=spool.db:this is not a database", Expect::message_prefix,
         setup_step + "sqlite error 26"},
        {"DrainsSpoolFifo", drains_case, "check-fifo=spool.db", Expect::message_prefix,
         setup_step + "invalid data: expected a regular file, found a FIFO: "},
        {"DrainsTextsInAnyOrderPass", drains_case,
         "check-silence;check-print=vesk_messages%0AHello from integration test%0A{\"hookSpecificOutput\":1}",
         Expect::pass, ""},

        // session cache populated on lookup
        {"CacheExit1", cache_case, "check-exit=1", Expect::message, eq_failure("", 1, 0)},
        {"CacheMissing", cache_case, "check-remove=../.session-cache", Expect::message,
         "session cache should be populated after hook-check lookup"},
        {"CacheInsidePerch", cache_case, "check-move=../.session-cache:.session-cache", Expect::message,
         "session cache should be populated after hook-check lookup"},
        {"CacheDirectory", cache_case, "check-mkdir=../.session-cache", Expect::message_prefix,
         setup_step + "os error 21 (is a directory)"},
        {"CacheFifo", cache_case, "check-fifo=../.session-cache", Expect::message_prefix,
         setup_step + "invalid data: expected a regular file, found a FIFO: "},
        {"CacheInvalidUtf8", cache_case, "check-write=../.session-cache:test-session-cache-006 cache-agent %FF",
         Expect::message_prefix, setup_step + "invalid data"},
        {"CacheWithoutSession", cache_case, "check-write=../.session-cache:cache-agent", Expect::message,
         "session cache should contain the session_id, got: cache-agent"},
        {"CacheWithoutAgent", cache_case, "check-write=../.session-cache:{\"test-session-cache-006\":\"other\"}",
         Expect::message, "session cache should map session_id to vesk_id, got: {\"test-session-cache-006\":\"other\"}"},
        {"CacheAnyFormatPasses", cache_case, "check-write=../.session-cache:cache-agent=test-session-cache-006",
         Expect::pass, ""},

        // hook-idle sets idle-ready
        {"IdleExit1", idle_case, "idle-exit=1", Expect::message, eq_failure("hook-idle should always exit 0", 1, 0)},
        {"IdleNoSentinel", idle_case, "idle-remove=.idle-ready", Expect::message, ".idle-ready should be set by hook-idle"},
        {"IdleSentinelDirectoryPasses", idle_case, "idle-mkdir=.idle-ready", Expect::pass, ""},
        {"IdleWhateverPrintedPasses", idle_case, "idle-print=idle%0A;idle-stderr=noise", Expect::pass, ""},

        // hook-idle leaves inbox messages for poll
        {"PollExit1", poll_case, "idle-exit=1", Expect::message, eq_failure("", 1, 0)},
        {"PollPrintsLineFeed", poll_case, "idle-print=%0A", Expect::message,
         "hook-idle should produce no stdout (Stop has no hookSpecificOutput), got: \n"},
        {"PollPrintsMessage", poll_case, "idle-print=Late message for idle drain", Expect::message,
         "hook-idle should produce no stdout (Stop has no hookSpecificOutput), got: Late message for idle drain"},
        {"PollDeletesMessage", poll_case, "idle-inbox-clear", Expect::message,
         eq_failure("inbox message should remain for poll to deliver", 0, 1)},
        {"PollRenamesExtension", poll_case, "idle-inbox-rename=late.msg.done", Expect::message,
         eq_failure("inbox message should remain for poll to deliver", 0, 1)},
        {"PollAddsMessage", poll_case, "idle-write=inbox/extra.msg:x", Expect::message,
         eq_failure("inbox message should remain for poll to deliver", 2, 1)},
        {"PollInboxGone", poll_case, "idle-remove=inbox", Expect::message_prefix, setup_step + "os error 2 (not found)"},
        {"PollNoSentinel", poll_case, "idle-remove=.idle-ready", Expect::message,
         ".idle-ready should be set after hook-idle completes"},
        {"PollMovedMessagePasses", poll_case, "idle-inbox-rename=moved.msg", Expect::pass, ""},

        // full hook chain
        {"ChainDeliverExit2", chain_case, "deliver-stderr=cannot store message%0A;deliver-exit=2", Expect::message,
         eq_failure("deliver should exit 0, stderr: cannot store message\n", 2, 0)},
        {"ChainDeliverStderrDecoded", chain_case, "deliver-stderr=bad %FF byte;deliver-exit=1", Expect::message,
         eq_failure("deliver should exit 0, stderr: bad \xEF\xBF\xBD byte", 1, 0)},
        {"ChainDeliverCrash", chain_case, "deliver-crash", Expect::message,
         eq_failure("deliver should exit 0, stderr: ", 139, 0)},
        {"ChainDeliverNoSentinel", chain_case, "deliver-remove=.has-messages", Expect::message,
         ".has-messages should be set after deliver"},
        {"ChainCheckExit3", chain_case, "check-exit=3", Expect::message, eq_failure("", 3, 0)},
        {"ChainCheckSilent", chain_case, "check-silence", Expect::message,
         "hook-check should output the delivered message, got: "},
        {"ChainCheckKeepsHasMessages", chain_case, "check-touch=.has-messages", Expect::message,
         "assertion failed: !perch.join(\".has-messages\").exists()"},
        {"ChainCheckSetsIdle", chain_case, "check-touch=.idle-ready", Expect::message,
         "assertion failed: !perch.join(\".idle-ready\").exists()"},
        {"ChainIdleExit1", chain_case, "idle-exit=1", Expect::message, eq_failure("", 1, 0)},
        {"ChainIdleReprints", chain_case, "idle-print=Chain test message", Expect::message,
         "hook-idle should NOT re-output already drained messages"},
        {"ChainIdleNoSentinel", chain_case, "idle-remove=.idle-ready", Expect::message,
         ".idle-ready should be set after hook-idle"},
        {"ChainDeliverOutputIgnored", chain_case, "deliver-print=stored%0A", Expect::pass, ""},
        {"ChainMessageInsideOtherOutputPasses", chain_case, "check-silence;check-print=[[Chain test message]]",
         Expect::pass, ""},
    };
    // The table is a function-local static: it is built on the first call, by one thread even if
    // several arrive together, and lives until the program ends. References and pointers to its
    // rows therefore stay valid, which callers may rely on as long as the vector stays const and
    // is returned by reference and not by value.
    return table;
}

// gtest finds this overload through the namespace of FaultRow, so it has to stay in cases_test.
// The fault is written as it stands in the table, with its percent codes left undecoded, so a row
// with control characters still shows on one line, as in "hook_check_no_messages_returns_empty
// with check-print=x%0A".
void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.case_name << " with " << row.fault; }

}  // namespace cases_test
