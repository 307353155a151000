/*
 * Reorders cases in place, drawing each swap from a hash chain that mixes the seed with a key made
 * from the selected names in their incoming order.
 */
#include "harness/engine/shuffle.hpp"

#include <utility>

#include "harness/engine/siphash.hpp"

namespace harness::engine {

namespace {

void append_le64(std::vector<unsigned char>& bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Every name in our tables is a compile-time constant, whose tag is 0.
constexpr std::uint64_t static_name_tag = 0;

}  // namespace

std::uint64_t selection_key(const std::vector<CaseDescriptor>& cases) {
    std::vector<unsigned char> bytes;
    append_le64(bytes, cases.size());
    for (const CaseDescriptor& descriptor : cases) {
        append_le64(bytes, static_name_tag);
        bytes.insert(bytes.end(), descriptor.name.begin(), descriptor.name.end());
        // UTF-8 text never contains this byte, so it marks where a name ends.
        bytes.push_back(0xff);
    }
    return siphash13_zero_key(bytes);
}

void shuffle_cases(std::vector<CaseDescriptor>& cases, std::uint64_t seed) {
    // Taken before the first swap, because the key depends on the order of the cases.
    const std::uint64_t key = selection_key(cases);
    const std::size_t n = cases.size();
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<unsigned char> bytes;
        append_le64(bytes, state);
        append_le64(bytes, key);
        state = siphash13_zero_key(bytes);
        // Picks from i to n - 1: with n = 5, i = 3 and state 7, j is 3 + 7 % 2 = 4. The divisor is
        // never below 1.
        const std::size_t j = i + static_cast<std::size_t>(state % (n - i));
        std::swap(cases[i], cases[j]);
    }
}

}  // namespace harness::engine
