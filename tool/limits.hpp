#pragma once
// Size limits on what the tool reads. Each bounds the memory one run can take.

#include <cstddef>

namespace vesk {

// The largest message body `deliver` stores: 64 MiB. A larger one is refused whole, never cut.
inline constexpr std::size_t max_body_bytes = std::size_t{64} << 20;
// The largest hook payload read from standard input.
inline constexpr std::size_t max_payload_bytes = std::size_t{1} << 20;
// The largest info.json a perch may hold to be considered.
inline constexpr std::size_t max_info_bytes = std::size_t{64} << 10;
// The largest session cache read; a larger one is rebuilt.
inline constexpr std::size_t max_session_cache_bytes = std::size_t{16} << 20;

// max_body_bytes, or the smaller limit that VESK_TEST_MAX_BODY_BYTES asks for (a test-only
// setting: it lets the tests reach the limit without writing 64 MiB; it can only lower it).
std::size_t body_limit();

}  // namespace vesk
