/*
 * Opens report files for an FdSink, which does not close its descriptor; whoever created it must
 * pass it to close_output_file.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "harness/terminal/output_sink.hpp"

namespace harness::terminal {

Result<int> create_output_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(Error::from_errno(errno, path));
    return fd;
}

void close_output_file(int fd) { ::close(fd); }

}  // namespace harness::terminal
