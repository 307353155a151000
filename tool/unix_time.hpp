#pragma once
// The wall clock in whole seconds since 1970, the unit of created_at and ttl_seconds.

#include <chrono>
#include <cstdint>

namespace vesk {

inline std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace vesk
