#include "harness/engine/thread_identity.hpp"

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <optional>

namespace harness::engine {

namespace {

thread_local std::optional<std::string> full_thread_name;

// Linux refuses names longer than 15 bytes plus the terminator.
constexpr std::size_t os_name_limit = 15;

std::string os_name_for(std::string_view name) {
    if (name.size() <= os_name_limit) return std::string(name);
    std::size_t cut = os_name_limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

}  // namespace

void name_current_thread(std::string_view case_name) {
    full_thread_name = std::string(case_name);
    // A name the OS refuses only costs the debugger's view; reports use the full name.
    (void)pthread_setname_np(pthread_self(), os_name_for(case_name).c_str());
}

std::string current_thread_name() {
    if (full_thread_name) return *full_thread_name;
    return gettid() == getpid() ? "main" : "<unnamed>";
}

long current_os_thread_id() { return static_cast<long>(gettid()); }

}  // namespace harness::engine
