/*
 * Checks that text written to the standard streams inside a capture scope lands in the buffer of
 * the writing thread, in the order written, and that a failing case's report follows its own
 * output. Each test installs the capture streams itself before it writes.
 */
#include "harness/engine/capture.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>

#include "harness/core/check.hpp"
#include "harness/engine/case_execution.hpp"
#include "harness/engine/thread_identity.hpp"

namespace {

TEST(Capture, EachThreadGetsOnlyItsOwnWrites) {
    harness::engine::install_capture_streams();
    std::string first;
    std::string second;
    // The scope is opened and finished on the thread that writes. The result leaves through a
    // reference, passed with std::ref because std::thread copies its arguments.
    auto writer = [](std::string& into, const std::string& tag) {
        harness::engine::CaptureScope scope;
        for (int i = 0; i < 200; ++i) {
            std::cout << tag << i << '\n';
            std::cerr << tag << "!";
            std::clog << tag << "?";
        }
        harness::engine::write_case_error_text("end " + tag);
        into = scope.finish();
    };
    std::thread a(writer, std::ref(first), std::string("a"));
    std::thread b(writer, std::ref(second), std::string("b"));
    a.join();
    b.join();
    std::string expected_a;
    std::string expected_b;
    for (int i = 0; i < 200; ++i) {
        // The three streams share one ordered text: round 0 of thread a gives "a0", a line feed,
        // then "a!a?".
        expected_a += "a" + std::to_string(i) + "\na!a?";
        expected_b += "b" + std::to_string(i) + "\nb!b?";
    }
    EXPECT_EQ(first, expected_a + "end a");
    EXPECT_EQ(second, expected_b + "end b");
}

TEST(Capture, WritesAfterFinishAreNotCaptured) {
    harness::engine::install_capture_streams();
    harness::engine::CaptureScope scope;
    std::cout << "kept";
    const std::string captured = scope.finish();
    std::cout << "";  // goes to the real stream now, and must not crash
    EXPECT_EQ(captured, "kept");
    EXPECT_TRUE(std::cout.good());
}

void failing_case() {
    std::cout << "before\n";
    // The report quotes this expression as written, so changing it means changing the expected
    // text below.
    HC_ASSERT(1 + 1 == 3);
}

TEST(Capture, FailureReportFollowsTheCaseOutput) {
    harness::engine::install_capture_streams();
    harness::CaseDescriptor descriptor;
    // At 23 characters the name exceeds the 15-byte limit; cut, it would read "a_rather_long_c".
    descriptor.name = "a_rather_long_case_name";
    descriptor.function = failing_case;
    std::string output;
    // A separate thread takes the case name, so the test's own thread keeps its name.
    std::thread worker([&] {
        harness::engine::name_current_thread(descriptor.name);
        output = harness::engine::execute_case(0, descriptor, {true, std::nullopt}, [](harness::engine::Completion) {
                     ADD_FAILURE() << "the case ended its thread";
                 }).output;
    });
    worker.join();
    // The path is project-relative; the name is the full case name, not the
    // OS name cut to 15 bytes.
    const std::string head = "before\n\nthread 'a_rather_long_case_name' (";
    // The report is compared in pieces, leaving out the text in parentheses and the line number,
    // which can vary.
    ASSERT_EQ(output.substr(0, head.size()), head);
    EXPECT_NE(output.find(") panicked at tests/engine/capture_test.cpp:"), std::string::npos) << output;
    EXPECT_NE(output.find(":\nassertion failed: 1 + 1 == 3\n"), std::string::npos) << output;
}

}  // namespace
