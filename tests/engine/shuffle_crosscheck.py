#!/usr/bin/env python3
"""Second, independent implementation of the runner's shuffle.

Usage: shuffle_crosscheck.py SEED NAME...
Prints the names in shuffled order, one per line. Before that it checks its
own SipHash against the published SipHash-2-4 vector for the 15-byte message
00..0e under key 00..0f, and fails loudly if it does not match.
"""
import struct
import sys

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sipround(v):
    v0, v1, v2, v3 = v
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13) ^ v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16) ^ v2
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21) ^ v0
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17) ^ v2; v2 = rotl(v2, 32)
    return [v0, v1, v2, v3]


def siphash(c, d, k0, k1, data):
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D,
         k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    tail = len(data) % 8
    padded = data[:len(data) - tail] + data[len(data) - tail:] + bytes(7 - tail) + bytes([len(data) & 0xFF])
    for at in range(0, len(padded), 8):
        m = struct.unpack_from("<Q", padded, at)[0]
        v[3] ^= m
        for _ in range(c):
            v = sipround(v)
        v[0] ^= m
    v[2] ^= 0xFF
    for _ in range(d):
        v = sipround(v)
    return v[0] ^ v[1] ^ v[2] ^ v[3]


def self_check():
    key = bytes(range(16))
    k0, k1 = struct.unpack("<QQ", key)
    got = siphash(2, 4, k0, k1, bytes(range(15)))
    if got != 0xA129CA6149BE45E5:
        sys.exit("siphash self-check failed: %016x" % got)


def shuffled(seed, names):
    key_bytes = struct.pack("<Q", len(names))
    for name in names:
        key_bytes += struct.pack("<Q", 0) + name.encode() + b"\xff"
    key = siphash(1, 3, 0, 0, key_bytes)
    order = list(names)
    state = seed
    for i in range(len(order)):
        state = siphash(1, 3, 0, 0, struct.pack("<QQ", state, key))
        j = i + state % (len(order) - i)
        order[i], order[j] = order[j], order[i]
    return order


def main():
    self_check()
    seed = int(sys.argv[1])
    for name in shuffled(seed, sys.argv[2:]):
        print(name)


if __name__ == "__main__":
    main()
