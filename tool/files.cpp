#include "tool/files.hpp"

namespace vesk {

Result<void> raise_marker(const std::filesystem::path& path) {
    // Two rounds: an entry that vanishes between our look and our create is simply looked at again.
    for (int round = 0; round < 2; ++round) {
        auto kind = entry_kind(path);
        if (!kind) return std::unexpected(kind.error());
        switch (*kind) {
        case EntryKind::regular:
            return {};
        case EntryKind::directory:
            return std::unexpected(Error::plain("cannot raise a marker file: a directory is in the way", path));
        case EntryKind::other:
            // A new empty file under a fresh name, renamed over the entry: a link, FIFO or
            // device there is replaced, never opened.
            return replace_file(path, {});
        case EntryKind::missing: {
            auto created = create_empty_file_exclusively(path);
            if (!created) return std::unexpected(created.error());
            if (*created) return {};
            break;
        }
        }
    }
    return replace_file(path, {});
}

}  // namespace vesk
