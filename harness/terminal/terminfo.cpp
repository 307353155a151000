/*
 * Finds a compiled terminal description on disk and decodes it into capability tables indexed by
 * position. find_terminfo walks the directories it is given and passes each candidate path to
 * read_terminfo_file, which loads a bounded number of bytes and hands them to parse_terminfo. The
 * parser takes the sections strictly in file order through one Reader, whose position only moves
 * forward, and the first error ends it. Callers then look capabilities up through number() and
 * string(), which turn absent entries into nullopt.
 */
#include "harness/terminal/terminfo.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "harness/terminal/description_file.hpp"

namespace harness::terminal {

namespace {

constexpr int legacy_magic = 0432;
constexpr int wide_number_magic = 01036;
// Real descriptions are a few kilobytes; anything far larger is not one.
constexpr std::size_t max_file_size = 1 << 16;

Error malformed(std::string detail) {
    return Error::make(Error::Kind::invalid_data, "malformed terminfo description: " + std::move(detail));
}

// Reads little-endian integers from the description, failing past its end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t position() const { return pos_; }

    Result<int> i16() {
        // pos_ never passes the end, so this subtraction cannot wrap; i32 and take rely on the
        // same.
        if (bytes_.size() - pos_ < 2) return std::unexpected(malformed("truncated"));
        // Going through int16_t restores the sign: bytes FF FF give -1, not 65535.
        const auto value = static_cast<std::int16_t>(byte(0) | (byte(1) << 8));
        pos_ += 2;
        return value;
    }

    Result<int> i32() {
        if (bytes_.size() - pos_ < 4) return std::unexpected(malformed("truncated"));
        const std::uint32_t raw = static_cast<std::uint32_t>(byte(0)) | (static_cast<std::uint32_t>(byte(1)) << 8) |
                                  (static_cast<std::uint32_t>(byte(2)) << 16) |
                                  (static_cast<std::uint32_t>(byte(3)) << 24);
        pos_ += 4;
        return static_cast<std::int32_t>(raw);
    }

    // The returned view points into the caller's bytes and is valid only as long as they are.
    Result<std::string_view> take(std::size_t count) {
        if (bytes_.size() - pos_ < count) return std::unexpected(malformed("truncated"));
        const std::string_view part = bytes_.substr(pos_, count);
        pos_ += count;
        return part;
    }

private:
    unsigned byte(std::size_t offset) const { return static_cast<unsigned char>(bytes_[pos_ + offset]); }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<int> TerminfoDescription::number(std::size_t index) const {
    if (index >= numbers.size() || numbers[index] < 0) return std::nullopt;
    return numbers[index];
}

// The view points into this description and must not outlive it.
std::optional<std::string_view> TerminfoDescription::string(std::size_t index) const {
    if (index >= strings.size() || !strings[index]) return std::nullopt;
    return std::string_view(*strings[index]);
}

Result<TerminfoDescription> parse_terminfo(std::string_view bytes) {
    Reader in(bytes);
    std::array<int, 6> header{};
    for (int& field : header) {
        auto value = in.i16();
        if (!value) return std::unexpected(value.error());
        field = *value;
    }
    const auto [magic, name_size, bool_count, num_count, str_count, table_size] = header;
    if (magic != legacy_magic && magic != wide_number_magic) {
        return std::unexpected(malformed(fmt::format("unknown magic number {:#o}", magic)));
    }
    // Checked before the casts to std::size_t below, where a negative count would become a huge
    // one. The names need at least one byte; the other sections may be empty.
    if (name_size <= 0 || bool_count < 0 || num_count < 0 || str_count < 0 || table_size < 0) {
        return std::unexpected(malformed("negative section size"));
    }

    TerminfoDescription description;
    auto names = in.take(static_cast<std::size_t>(name_size));
    if (!names) return std::unexpected(names.error());
    // The names section ends in a NUL that is not part of the text.
    description.names = std::string(names->substr(0, names->find('\0')));

    auto flags = in.take(static_cast<std::size_t>(bool_count));
    if (!flags) return std::unexpected(flags.error());
    description.booleans.reserve(flags->size());
    // Only a byte of exactly 1 means present; other values read as false.
    for (char flag : *flags) description.booleans.push_back(flag == 1);

    // Numbers start on an even offset.
    if (in.position() % 2 != 0) {
        // Twelve header bytes, 5 of names and 2 flags end at 19, so one byte is skipped and the
        // numbers start at 20.
        if (auto pad = in.take(1); !pad) return std::unexpected(pad.error());
    }
    description.numbers.reserve(static_cast<std::size_t>(num_count));
    for (int i = 0; i < num_count; ++i) {
        // The wide format widens only the numbers; the string offsets below stay 16-bit in both.
        auto value = magic == legacy_magic ? in.i16() : in.i32();
        if (!value) return std::unexpected(value.error());
        description.numbers.push_back(*value);
    }

    // The offsets come before the table they point into, so they are kept until it has been read.
    std::vector<int> offsets;
    offsets.reserve(static_cast<std::size_t>(str_count));
    for (int i = 0; i < str_count; ++i) {
        auto offset = in.i16();
        if (!offset) return std::unexpected(offset.error());
        offsets.push_back(*offset);
    }
    auto table = in.take(static_cast<std::size_t>(table_size));
    if (!table) return std::unexpected(table.error());

    description.strings.reserve(offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const int offset = offsets[i];
        // -1 marks an absent capability, -2 a cancelled one.
        if (offset < 0) {
            // The empty slot keeps later strings at their standard positions.
            description.strings.emplace_back();
            continue;
        }
        const auto start = static_cast<std::size_t>(offset);
        // find gives npos for a start past the end, so the test below catches both a bad offset
        // and a string without its NUL. In a table of ab, NUL, cd, NUL, offset 3 finds the end at
        // 5 and yields cd.
        const std::size_t end = table->find('\0', start);
        if (start >= table->size() || end == std::string_view::npos) {
            return std::unexpected(malformed(fmt::format("string {} lies outside the string table", i)));
        }
        description.strings.emplace_back(std::string(table->substr(start, end - start)));
    }
    // Extended capabilities may follow; nothing here needs them.
    return description;
}

Result<TerminfoDescription> read_terminfo_file(const std::filesystem::path& path) {
    auto bytes = read_description_file(path, max_file_size);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto description = parse_terminfo(*bytes);
    if (!description) {
        // The parser sees only bytes, so the path is added here; read errors already carry theirs.
        Error error = description.error();
        error.path = path.string();
        return std::unexpected(std::move(error));
    }
    return description;
}

std::vector<std::filesystem::path> terminfo_search_dirs(const EnvLookup& env) {
    std::vector<std::filesystem::path> dirs;
    // An empty value counts as unset; an empty HOME would otherwise turn into the relative path
    // .terminfo.
    auto usable = [&](std::string_view name) -> std::optional<std::string> {
        auto value = env(name);
        if (!value || !value->valid || value->value.empty()) return std::nullopt;
        return value->value;
    };
    if (auto dir = usable("TERMINFO")) dirs.emplace_back(*dir);
    if (auto list = usable("TERMINFO_DIRS")) {
        std::string_view rest = *list;
        while (true) {
            // A value of /a::/b adds /a and /b; the last entry has no colon after it, so substr
            // takes the rest and the loop ends.
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty()) dirs.emplace_back(entry);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    if (auto home = usable("HOME")) dirs.push_back(std::filesystem::path(*home) / ".terminfo");
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}) {
        dirs.emplace_back(dir);
    }
    return dirs;
}

std::optional<TerminfoDescription> find_terminfo(std::string_view name,
                                                 std::span<const std::filesystem::path> dirs) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    const std::string letter(1, name.front());
    // The cast keeps bytes from 0x80 up positive. For xterm this gives 78, so x/xterm is tried
    // before 78/xterm.
    const std::string hex = fmt::format("{:02x}", static_cast<unsigned char>(name.front()));
    for (const auto& dir : dirs) {
        for (const std::string& sub : {letter, hex}) {
            if (auto description = read_terminfo_file(dir / sub / name)) return std::move(*description);
        }
    }
    return std::nullopt;
}

}  // namespace harness::terminal
