// The batch read by plain calls, for systems without io_uring: each file opened (no link at
// any component, never blocking on a FIFO), read once and closed. It gives the same bytes the
// ring does and leaves the same files to the caller, so the lookup is one code path everywhere.

#include "tool/peek_ring.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "tool/file_steps.hpp"

namespace vesk {

struct PeekRing::Rings {
    int dir_fd = -1;
    std::array<std::array<char, PeekRing::slot_bytes>, PeekRing::batch_size> buffers{};
    std::array<long, PeekRing::batch_size> read_result{};
};

std::optional<PeekRing> PeekRing::create(int dir_fd) {
    auto rings = std::make_unique<Rings>();
    rings->dir_fd = dir_fd;
    return PeekRing(std::move(rings));
}

PeekRing::PeekRing(std::unique_ptr<Rings> rings) : rings_(std::move(rings)) {}
PeekRing::PeekRing(PeekRing&& other) noexcept = default;
PeekRing& PeekRing::operator=(PeekRing&& other) noexcept = default;
PeekRing::~PeekRing() = default;

bool PeekRing::peek_batch(const std::vector<std::string>& relatives) {
    Rings& r = *rings_;
    const std::size_t count = std::min(relatives.size(), batch_size);
    r.read_result.fill(-ECANCELED);
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = file_steps::open_beneath(r.dir_fd, relatives[i], O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            r.read_result[i] = -errno;
            continue;
        }
        ssize_t n;
        while ((n = ::read(fd, r.buffers[i].data(), slot_bytes)) < 0 && errno == EINTR) {
        }
        r.read_result[i] = n < 0 ? -errno : static_cast<long>(n);
        ::close(fd);
    }
    return true;
}

std::optional<std::string_view> PeekRing::result(std::size_t index) const {
    if (index >= batch_size) return std::nullopt;
    const long n = rings_->read_result[index];
    if (n <= 0 || static_cast<std::size_t>(n) >= slot_bytes) return std::nullopt;
    return std::string_view(rings_->buffers[index].data(), static_cast<std::size_t>(n));
}

}  // namespace vesk
