#pragma once
// Starting a test's child process where the test cannot go on without it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "driver/process.hpp"

namespace hc_test {

// The started child; a start failure fails the test and stops the program,
// since every later step would only report the same cause again.
inline driver::ChildProcess spawn_or_die(const driver::ProcessSpec& spec) {
    auto child = driver::ChildProcess::spawn(spec);
    if (!child) {
        ADD_FAILURE() << child.error().describe();
        std::abort();
    }
    return std::move(*child);
}

}  // namespace hc_test
