#include "tool/peek_ring.hpp"

#include <utility>

#include <fcntl.h>
#include <linux/io_uring.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace vesk {

namespace {

constexpr unsigned sqe_count = 2 * PeekRing::batch_size;  // an open and a read per file

int ring_setup(unsigned entries, io_uring_params* params) {
    return static_cast<int>(::syscall(SYS_io_uring_setup, entries, params));
}

int ring_enter(int ring, unsigned to_submit, unsigned min_complete) {
    return static_cast<int>(
        ::syscall(SYS_io_uring_enter, ring, to_submit, min_complete, IORING_ENTER_GETEVENTS, nullptr, 0));
}

int ring_register(int ring, unsigned opcode, void* arg, unsigned count) {
    return static_cast<int>(::syscall(SYS_io_uring_register, ring, opcode, arg, count));
}

// The ring's head and tail indices are shared with the kernel.
unsigned load_acquire(const unsigned* at) { return __atomic_load_n(at, __ATOMIC_ACQUIRE); }
void store_release(unsigned* at, unsigned value) { __atomic_store_n(at, value, __ATOMIC_RELEASE); }

using SlotBuffers = std::array<std::array<char, PeekRing::slot_bytes>, PeekRing::batch_size>;

// VESK_TEST_RING_FAIL names one step of setting the ring up that then fails as if refused
// (a test-only setting: "setup", "map-sq", "map-cq", "map-sqes" or "register"). "map-cq" also
// maps the two rings apart, as on a kernel without the single mapping.
bool fails_for_test(std::string_view step) {
    const char* setting = std::getenv("VESK_TEST_RING_FAIL");
    return setting != nullptr && step == setting;
}

}  // namespace

struct PeekRing::Rings {
    // A shared mapping of the ring, unmapped on every way out.
    class Mapping {
    public:
        Mapping() = default;
        Mapping(int ring, std::size_t size, off_t offset, bool refused)
            : size_(size),
              address_(refused ? MAP_FAILED
                               : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring, offset)) {
            if (address_ == MAP_FAILED) address_ = nullptr;
        }
        Mapping(Mapping&& other) noexcept
            : size_(std::exchange(other.size_, 0)), address_(std::exchange(other.address_, nullptr)) {}
        Mapping& operator=(Mapping&& other) noexcept {
            std::swap(size_, other.size_);
            std::swap(address_, other.address_);
            return *this;
        }
        ~Mapping() {
            if (address_ != nullptr) ::munmap(address_, size_);
        }
        char* bytes() const { return static_cast<char*>(address_); }

    private:
        std::size_t size_ = 0;
        void* address_ = nullptr;
    };

    int ring = -1;
    int dir_fd = -1;
    bool separate_completions = false;  // the kernel maps the completion ring on its own
    Mapping submission_ring;
    Mapping completion_ring;  // used only when separate_completions
    Mapping entries;
    open_how how{};  // the opens' flags; the kernel reads it when a batch is submitted
    io_uring_params params{};
    unsigned in_flight = 0;  // completions still owed by the kernel
    std::array<int, PeekRing::batch_size> read_result{};
    std::unique_ptr<SlotBuffers> buffers = std::make_unique<SlotBuffers>();

    Rings() = default;
    Rings(const Rings&) = delete;
    Rings& operator=(const Rings&) = delete;

    ~Rings() {
        if (ring < 0) return;
        // A request still running would write into the buffers after they are freed: if the
        // kernel cannot be waited for, leave them allocated (the process ends soon anyway).
        // A ring that never got its mappings never had a request.
        if (in_flight > 0 && !settle()) static_cast<void>(buffers.release());
        ::close(ring);
    }

    unsigned* at(const Mapping& mapping, unsigned offset) const {
        return reinterpret_cast<unsigned*>(mapping.bytes() + offset);
    }
    const Mapping& completions() const { return separate_completions ? completion_ring : submission_ring; }

    // Takes every completion that is there; records the reads' results. False when the
    // completion ring is not mapped.
    bool reap() {
        const Mapping& cq = completions();
        if (cq.bytes() == nullptr) return false;
        unsigned* head = at(cq, params.cq_off.head);
        const unsigned tail = load_acquire(at(cq, params.cq_off.tail));
        const unsigned mask = *at(cq, params.cq_off.ring_mask);
        const auto* cqes = reinterpret_cast<const io_uring_cqe*>(cq.bytes() + params.cq_off.cqes);
        unsigned next = *head;
        for (; next != tail; ++next) {
            const io_uring_cqe& cqe = cqes[next & mask];
            // user_data: 2 * index for an open, 2 * index + 1 for its read.
            if ((cqe.user_data & 1) != 0 && cqe.user_data / 2 < PeekRing::batch_size) {
                read_result[cqe.user_data / 2] = cqe.res;
            }
            --in_flight;
        }
        store_release(head, next);
        return true;
    }

    // Waits until the kernel has answered every request; false if waiting itself fails.
    bool settle() {
        for (;;) {
            if (!reap()) return false;
            if (in_flight == 0) return true;
            if (ring_enter(ring, 0, in_flight) < 0 && errno != EINTR) return false;
        }
    }
};

std::optional<PeekRing> PeekRing::create(int dir_fd) {
    auto rings = std::make_unique<Rings>();
    rings->dir_fd = dir_fd;
    rings->params = io_uring_params{};
    if (fails_for_test("setup")) return std::nullopt;
    rings->ring = ring_setup(sqe_count, &rings->params);
    if (rings->ring < 0) return std::nullopt;
    const io_uring_params& params = rings->params;

    // Every step below may be refused (no memory for the mappings, a sandbox's filter); the
    // ring is then closed unused and the caller reads file by file.
    const std::size_t sq_size = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    const std::size_t cq_size = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    rings->separate_completions = (params.features & IORING_FEAT_SINGLE_MMAP) == 0 || fails_for_test("map-cq");
    const bool separate = rings->separate_completions;
    rings->submission_ring = Rings::Mapping(rings->ring, separate ? sq_size : std::max(sq_size, cq_size),
                                            IORING_OFF_SQ_RING, fails_for_test("map-sq"));
    if (rings->submission_ring.bytes() == nullptr) return std::nullopt;
    if (separate) {
        rings->completion_ring = Rings::Mapping(rings->ring, cq_size, IORING_OFF_CQ_RING, fails_for_test("map-cq"));
        if (rings->completion_ring.bytes() == nullptr) return std::nullopt;
    }
    rings->entries = Rings::Mapping(rings->ring, params.sq_entries * sizeof(io_uring_sqe), IORING_OFF_SQES,
                                    fails_for_test("map-sqes"));
    if (rings->entries.bytes() == nullptr || params.sq_entries < sqe_count) return std::nullopt;

    // A table of descriptors private to the ring: file i of a batch is opened into slot i,
    // which closes the file the batch before left there, so no close calls are needed.
    io_uring_rsrc_register files{};
    files.nr = batch_size;
    files.flags = IORING_RSRC_REGISTER_SPARSE;
    if (fails_for_test("register") || ring_register(rings->ring, IORING_REGISTER_FILES2, &files, sizeof files) < 0) {
        return std::nullopt;
    }
    // Not a link at any component: neither the perch nor its record. Into the ring's own table,
    // so not O_CLOEXEC (there is no process descriptor).
    rings->how.flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK;
    rings->how.resolve = RESOLVE_NO_SYMLINKS;
    return PeekRing(std::move(rings));
}

PeekRing::PeekRing(std::unique_ptr<Rings> rings) : rings_(std::move(rings)) {}
PeekRing::PeekRing(PeekRing&& other) noexcept = default;
PeekRing& PeekRing::operator=(PeekRing&& other) noexcept = default;
PeekRing::~PeekRing() = default;

bool PeekRing::peek_batch(const std::vector<std::string>& relatives) {
    Rings& r = *rings_;
    const unsigned count = static_cast<unsigned>(std::min(relatives.size(), batch_size));
    r.read_result.fill(-ECANCELED);

    const io_uring_params& params = r.params;
    unsigned* tail_at = r.at(r.submission_ring, params.sq_off.tail);
    const unsigned mask = *r.at(r.submission_ring, params.sq_off.ring_mask);
    unsigned* slots = r.at(r.submission_ring, params.sq_off.array);
    auto* sqes = reinterpret_cast<io_uring_sqe*>(r.entries.bytes());
    unsigned tail = *tail_at;
    auto queue = [&](const io_uring_sqe& sqe) {
        const unsigned index = tail & mask;
        sqes[index] = sqe;
        slots[index] = index;
        ++tail;
    };
    for (unsigned i = 0; i < count; ++i) {
        io_uring_sqe open{};
        open.opcode = IORING_OP_OPENAT2;
        open.fd = r.dir_fd;
        open.addr = reinterpret_cast<std::uintptr_t>(relatives[i].c_str());
        open.addr2 = reinterpret_cast<std::uintptr_t>(&r.how);
        open.len = sizeof r.how;
        open.file_index = i + 1;
        open.flags = IOSQE_IO_LINK;  // the read runs only if the open worked
        open.user_data = 2 * i;
        queue(open);

        io_uring_sqe read{};
        read.opcode = IORING_OP_READ;
        read.fd = static_cast<int>(i);
        read.flags = IOSQE_FIXED_FILE;
        read.addr = reinterpret_cast<std::uintptr_t>((*r.buffers)[i].data());
        read.len = slot_bytes;
        read.rw_flags = RWF_NOWAIT;  // what is not at hand is read by the caller, never waited for here
        read.user_data = 2 * i + 1;
        queue(read);
    }
    store_release(tail_at, tail);

    int submitted;
    while ((submitted = ring_enter(r.ring, 2 * count, 2 * count)) < 0 && errno == EINTR) {
    }
    if (submitted < 0) return false;
    r.in_flight += static_cast<unsigned>(submitted);
    const bool settled = r.settle();
    return settled && static_cast<unsigned>(submitted) == 2 * count;
}

std::optional<std::string_view> PeekRing::result(std::size_t index) const {
    if (index >= batch_size) return std::nullopt;
    const int n = rings_->read_result[index];
    if (n <= 0 || static_cast<std::size_t>(n) >= slot_bytes) return std::nullopt;
    return std::string_view((*rings_->buffers)[index].data(), static_cast<std::size_t>(n));
}

}  // namespace vesk
