#include "harness/engine/thread_identity.hpp"

#include <pthread.h>
#include <unistd.h>

#if __has_include(<pthread_np.h>)
#include <pthread_np.h>
#endif
#if defined(__NetBSD__)
#include <lwp.h>
#endif

#include <atomic>
#include <cstdint>
#include <optional>

// Each C library names threads its own way. Which way this one has is found
// by the compiler from its declarations (each call depends on a template
// parameter, so a form the library lacks is no error), never assumed from
// the system's name.
namespace harness::engine {

namespace {

thread_local std::optional<std::string> full_thread_name;

// The smallest limit among the systems (Linux: 15 bytes and the terminator);
// a name refused at full length is tried again cut to it.
constexpr std::size_t shortest_name_limit = 15;

std::string cut_name(std::string_view name) {
    if (name.size() <= shortest_name_limit) return std::string(name);
    std::size_t cut = shortest_name_limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

// 0 when the name was taken (or the library has no way to take one).
template <typename Thread, typename Name>
int set_os_name(Thread self, Name name) {
    if constexpr (requires { pthread_setname_np(self, name); }) {
        return pthread_setname_np(self, name);  // glibc, musl, FreeBSD 13, Solaris
    } else if constexpr (requires { pthread_setname_np(name); }) {
        return pthread_setname_np(name);  // macOS: the calling thread only
    } else if constexpr (requires { pthread_setname_np(self, "%s", const_cast<char*>(name)); }) {
        return pthread_setname_np(self, "%s", const_cast<char*>(name));  // NetBSD
    } else if constexpr (requires { pthread_set_name_np(self, name); }) {
        pthread_set_name_np(self, name);  // older FreeBSD, OpenBSD
        return 0;
    } else {
        return 0;
    }
}

// The system's own number for the calling thread, where the C library has a
// call for it (each system's own documented call, under its own macro; the
// generic rest has none: gettid is Linux's).
std::optional<long> os_thread_number() {
#if defined(__APPLE__)
    std::uint64_t id = 0;
    if (pthread_threadid_np(nullptr, &id) == 0) return static_cast<long>(id);
    return std::nullopt;
#elif defined(__FreeBSD__) || defined(__DragonFly__)
    return static_cast<long>(pthread_getthreadid_np());
#elif defined(__NetBSD__)
    return static_cast<long>(_lwp_self());
#elif defined(__OpenBSD__)
    return static_cast<long>(getthrid());
#else
    return std::nullopt;
#endif
}

// Static initialisation runs on the main thread, before any worker exists.
const pthread_t main_thread = pthread_self();

// Where the library tells no number: one per thread in the order threads
// first ask, the main thread being 1 when it asks first. Unique within the
// run, which is what a report's reader compares.
std::atomic<long> last_thread_number{0};
thread_local long own_thread_number = 0;

}  // namespace

void name_current_thread(std::string_view case_name) {
    full_thread_name = std::string(case_name);
    // A name the OS refuses only costs the debugger's view; reports use the full name.
    const std::string full(case_name);
    if (set_os_name(pthread_self(), full.c_str()) != 0) (void)set_os_name(pthread_self(), cut_name(full).c_str());
}

std::string current_thread_name() {
    if (full_thread_name) return *full_thread_name;
    return pthread_equal(pthread_self(), main_thread) ? "main" : "<unnamed>";
}

long current_os_thread_id() {
    if (const std::optional<long> number = os_thread_number()) return *number;
    if (own_thread_number == 0) own_thread_number = ++last_thread_number;
    return own_thread_number;
}

}  // namespace harness::engine
