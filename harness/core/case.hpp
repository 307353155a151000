#pragma once
// The case descriptor and the constant case table the runner receives.

#include <cstddef>
#include <span>
#include <string_view>

namespace harness {

// How the runner classifies a case for timing and for the XML report.
enum class CaseKind { unit, integration, doc_example, unknown };

// What a case expects of itself: a plain case passes by returning; a case
// that expects a failure passes only by raising one (optionally one whose
// message contains `text`).
struct ExpectedFailure {
    enum class Mode { none, any, with_text };
    Mode mode = Mode::none;
    std::string_view text = {};
};

using CaseFunction = void (*)();

// One case. Every value is a compile-time constant of the program.
struct CaseDescriptor {
    std::string_view name;            // unique; the runner filters, lists and reports by it
    bool ignore = false;
    std::string_view ignore_message;  // empty means absent
    bool has_ignore_message = false;
    std::string_view source_path;     // relative to the project root, platform separator
    unsigned start_line = 0;          // line of the case function's name
    unsigned start_col = 0;           // 1-based column of the name's first character
    unsigned end_line = 0;            // == start_line
    unsigned end_col = 0;             // start_col + name length
    ExpectedFailure expected_failure = {};
    CaseKind kind = CaseKind::integration;
    CaseFunction function = nullptr;
};

using CaseTable = std::span<const CaseDescriptor>;

}  // namespace harness
