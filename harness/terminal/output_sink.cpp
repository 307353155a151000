#include "harness/terminal/output_sink.hpp"

#include <cerrno>
#include <unistd.h>

namespace harness::terminal {

void FdSink::write(std::string_view bytes) {
    // One write call normally carries the whole piece; the loop only matters
    // for pipes that accept part of it or a signal that interrupts the call.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw OutputError{Error::from_errno(errno)};
        }
        if (written == 0) {
            throw OutputError{Error::make(Error::Kind::other, "failed to write whole buffer")};
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace harness::terminal
