#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "harness/terminal/output_sink.hpp"
#include "harness/core/wide.hpp"

namespace harness::terminal {

Result<int> create_output_file(const std::string& path) {
    // Binary: the report's line feeds are written as they are.
    const int fd = ::_wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd < 0) return std::unexpected(Error::from_errno(errno, path));
    return fd;
}

void close_output_file(int fd) { ::_close(fd); }

}  // namespace harness::terminal
