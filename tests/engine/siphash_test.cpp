/*
 * Checks the templated SipHash against published digests for 2-4 rounds, then ties the zero-key
 * 1-3 helper to the same template. The second test thus leans on the first for the correctness of
 * the shared code.
 */
#include "harness/engine/siphash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// SipHash-2-4 under the key 00 01 .. 0f over the messages 00 01 .. (n-1),
// for n = 0 .. 15, from the SipHash paper's test vectors.
constexpr std::array<std::uint64_t, 16> published_2_4 = {
    0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d,
    0xcf2794e0277187b7, 0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137,
    0x93f5f5799a932462, 0x9e0082df0ba9e4b0, 0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7,
    0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee, 0xa129ca6149be45e5,
};

TEST(SipHash, MatchesThePublishedVectors) {
    // The key bytes 00 to 0f read as two little-endian words: byte 00 is the lowest of k0, byte 08
    // the lowest of k1.
    const std::uint64_t k0 = 0x0706050403020100;
    const std::uint64_t k1 = 0x0f0e0d0c0b0a0908;
    std::vector<unsigned char> message;
    for (std::size_t n = 0; n < published_2_4.size(); ++n) {
        // The extra parentheses keep the comma in <2, 4> from splitting the macro's arguments. The
        // message grows after the check, so n = 0 hashes the empty message.
        EXPECT_EQ((harness::engine::siphash<2, 4>(k0, k1, message)), published_2_4[n]) << "length " << n;
        message.push_back(static_cast<unsigned char>(n));
    }
}

TEST(SipHash, RoundCountsChangeTheDigest) {
    const std::vector<unsigned char> message = {1, 2, 3};
    EXPECT_NE((harness::engine::siphash<1, 3>(0, 0, message)), (harness::engine::siphash<2, 4>(0, 0, message)));
    EXPECT_EQ(harness::engine::siphash13_zero_key(message), (harness::engine::siphash<1, 3>(0, 0, message)));
}

}  // namespace
