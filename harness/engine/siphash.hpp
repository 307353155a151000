#pragma once
// SipHash with a chosen number of compression (C) and finalisation (D)
// rounds, 64-bit output. The runner's shuffle uses SipHash-1-3 with zero keys.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace harness::engine {

namespace siphash_detail {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
    std::uint64_t v0, v1, v2, v3;

    constexpr void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
};

constexpr std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value |= std::uint64_t{p[i]} << (8 * i);
    return value;
}

}  // namespace siphash_detail

// The digest of `bytes` under the 128-bit key (k0, k1), k0 being the key's
// first eight bytes read little-endian. Pure; no allocation.
template <int C, int D>
constexpr std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::span<const unsigned char> bytes) {
    siphash_detail::State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
                            k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        const std::uint64_t m = siphash_detail::load_le(bytes.data() + at, 8);
        s.v3 ^= m;
        for (int i = 0; i < C; ++i) s.round();
        s.v0 ^= m;
    }
    // The last block carries the remaining bytes and the length's low byte on top.
    const std::uint64_t last = siphash_detail::load_le(bytes.data() + whole, bytes.size() - whole) |
                               (std::uint64_t{bytes.size() & 0xff} << 56);
    s.v3 ^= last;
    for (int i = 0; i < C; ++i) s.round();
    s.v0 ^= last;
    s.v2 ^= 0xff;
    for (int i = 0; i < D; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// SipHash-1-3 with both keys zero: the digest the shuffle is built on.
inline std::uint64_t siphash13_zero_key(std::span<const unsigned char> bytes) {
    return siphash<1, 3>(0, 0, bytes);
}

}  // namespace harness::engine
