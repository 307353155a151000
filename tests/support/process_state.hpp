#pragma once
// Whether a process the test did not start itself still runs.

#include <fstream>
#include <string>

namespace hc_test {

// Gone, or a zombie nobody has collected yet: either way it runs no more.
inline bool not_running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t state = line.rfind(')');
    return state != std::string::npos && state + 2 < line.size() && line[state + 2] == 'Z';
}

}  // namespace hc_test
