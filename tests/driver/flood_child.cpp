// Test child: writes 1.5 MiB to standard output and to standard error in
// alternating 8 KiB chunks, far past a pipe's buffer, after reading its
// input. Chunk i of either stream is filled with 'a' + i % 26.
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "drain_stdin.hpp"

int main() {
    drain_stdin();
    constexpr int chunks = 192;
    constexpr int chunk_size = 8192;
    static char chunk[chunk_size];
    for (int i = 0; i < chunks; ++i) {
        std::memset(chunk, 'a' + i % 26, chunk_size);
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            int done = 0;
            while (done < chunk_size) {
                const ssize_t n = ::write(fd, chunk + done, static_cast<size_t>(chunk_size - done));
                if (n <= 0) return 1;
                done += static_cast<int>(n);
            }
        }
    }
    return 0;
}
