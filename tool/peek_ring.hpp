#pragma once
// Opens and reads a batch of small files with one system call. Looking a session up without
// its cache reads every perch's info.json; done one file at a time, entering and leaving the
// kernel (open, read, close) costs more than the reading itself. Linux's io_uring queues the
// opens and reads of a whole batch at once (peek_ring_linux.cpp); where it is missing or
// refused, there is no ring and the caller reads file by file as before. Other systems read
// the batch by plain calls (peek_ring_posix.cpp), with the same results.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class PeekRing {
public:
    // The most files one batch holds.
    static constexpr std::size_t batch_size = 64;
    // The most bytes a batch reads of each file; a file that fills it is not judged by the ring.
    static constexpr std::size_t slot_bytes = 4096;

    // A ring over files under the directory `dir_fd` (which must outlive it), or nothing when
    // the kernel offers none (too old, switched off, or refused by a sandbox's filter).
    static std::optional<PeekRing> create(int dir_fd);

    PeekRing(PeekRing&& other) noexcept;
    PeekRing& operator=(PeekRing&& other) noexcept;
    PeekRing(const PeekRing&) = delete;
    PeekRing& operator=(const PeekRing&) = delete;
    ~PeekRing();

    // Opens each of `relatives` (at most batch_size) under the directory, never following a
    // final link nor blocking, and takes one read of each. False when the ring failed as a
    // whole; it must then not be used again.
    bool peek_batch(const std::vector<std::string>& relatives);

    // The bytes the last batch read of file `index`, when the ring could tell them: nothing
    // when the open or read failed, would have blocked, gave no bytes or filled the slot. The
    // caller then looks at that file itself. The view lives until the next batch.
    std::optional<std::string_view> result(std::size_t index) const;

private:
    struct Rings;
    explicit PeekRing(std::unique_ptr<Rings> rings);
    std::unique_ptr<Rings> rings_;
};

}  // namespace vesk
