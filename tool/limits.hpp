#pragma once
// Size limits on what the tool reads. Each bounds the memory one run can take.

#include <cstddef>

namespace vesk {

// The largest message body `deliver` stores: 64 MiB. A larger one is refused whole, never cut.
inline constexpr std::size_t max_body_bytes = std::size_t{64} << 20;
// The largest hook payload read from standard input: as large as a message body, since a
// payload carries the user's whole prompt. A larger one is named on standard error and left
// unread; VESK_SESSION_ID still names the session then.
inline constexpr std::size_t max_payload_bytes = max_body_bytes;
// The largest info.json a perch may hold to be considered; a larger one is named on standard
// error and its perch skipped.
inline constexpr std::size_t max_info_bytes = std::size_t{64} << 10;
// The largest session cache read; a larger one is rebuilt.
inline constexpr std::size_t max_session_cache_bytes = std::size_t{16} << 20;

// max_body_bytes, or the smaller limit that VESK_TEST_MAX_BODY_BYTES asks for (a test-only
// setting: it lets the tests reach the limit without writing 64 MiB; it can only lower it).
std::size_t body_limit();
// max_payload_bytes, or the smaller limit that VESK_TEST_MAX_PAYLOAD_BYTES asks for (test-only,
// as above).
std::size_t payload_limit();

}  // namespace vesk
