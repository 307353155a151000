#pragma once

#include <cxxabi.h>

namespace harness::engine {

// A thread's end by pthread_exit or cancellation, as a catch clause sees it.
//
// glibc ends the thread by a forced unwinding, which libstdc++ hands to
// catch clauses as abi::__forced_unwind: a handler that catches everything
// must rethrow it, or the thread's end is swallowed and the thread goes on.
// libc++abi (macOS, and zig's musl toolchain) runs only the cleanups
// (destructors) of a forced unwinding and never a catch clause, so there is
// nothing to rethrow; musl and macOS do not even unwind: the thread ends
// where it stands. Where the runtime is not libstdc++ this is a type nothing
// throws, and the clauses that catch it are never taken.
#if defined(__GLIBCXX__)
using ForcedUnwind = abi::__forced_unwind;
#else
struct ForcedUnwind {
    ForcedUnwind() = delete;
};
#endif

}  // namespace harness::engine
