// The generic steps of the tool's file layer, for any POSIX system: links refused one
// component at a time, descriptors closed one by one, and the spool opened from the held
// directory made the working directory (no /proc needed).

#include <unistd.h>

#include "tool/file_steps.hpp"

namespace vesk::file_steps {

int open_beneath(int dir_fd, const std::string& relative, int flags) { return open_stepwise(dir_fd, relative, flags); }

void close_all(const std::vector<int>& fds) {
    for (const int fd : fds) ::close(fd);
}

Result<DatabaseLocation> database_location(int dir_fd, std::string_view name, const std::filesystem::path& shown) {
    return enter_for_database(dir_fd, name, shown);
}

}  // namespace vesk::file_steps
