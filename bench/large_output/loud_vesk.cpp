// A stand-in vesk for the large-output benchmark: `deliver` writes 50 MiB of
// text (UTF-8, a few two-byte characters per line) to standard error and
// fails, so the full-chain case shows all of it in its failure message. The
// hook commands do nothing and succeed. LOUD_VESK_MIB changes the amount.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != "deliver") return 0;
    const char* mib_setting = std::getenv("LOUD_VESK_MIB");
    const std::size_t total = (mib_setting != nullptr ? std::strtoul(mib_setting, nullptr, 10) : 50) << 20;

    std::string chunk;
    for (int line = 0; chunk.size() < 64 * 1024 - 64; ++line)
        chunk += "line " + std::to_string(line) + ": caf\xC3\xA9 au lait, cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e\n";
    for (std::size_t written = 0; written < total; written += chunk.size()) {
        const std::size_t size = std::min(chunk.size(), total - written);
        if (!write_all(STDERR_FILENO, std::string_view(chunk).substr(0, size))) return 2;
    }
    return 1;
}
