#pragma once
// The deterministic shuffle of a selection: the same seed and the same
// selection always give the same order.

#include <cstdint>
#include <vector>

#include "harness/core/case.hpp"

namespace harness::engine {

// SipHash-1-3 (zero keys) over the case count, then per case its name's
// variant tag (0), its name's bytes and 0xFF; integers 8 bytes little-endian.
std::uint64_t selection_key(const std::vector<CaseDescriptor>& cases);

// Fisher-Yates driven by state = SipHash-1-3(state, key), starting at `seed`.
void shuffle_cases(std::vector<CaseDescriptor>& cases, std::uint64_t seed);

}  // namespace harness::engine
