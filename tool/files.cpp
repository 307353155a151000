#include "tool/files.hpp"

namespace vesk {

std::filesystem::path OpenDirectory::path_of(std::string_view name) const {
    // Names are UTF-8, as every text in the tool.
    return path_ / std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size());
}

Result<void> OpenDirectory::raise_marker(std::string_view name) const {
    // Two rounds: an entry that vanishes between our look and our create is simply looked at again.
    for (int round = 0; round < 2; ++round) {
        auto kind = entry_kind(name);
        if (!kind) return std::unexpected(kind.error());
        switch (*kind) {
        case EntryKind::regular:
            return {};
        case EntryKind::directory:
            return std::unexpected(Error::plain("cannot raise a marker file: a directory is in the way", path_of(name)));
        case EntryKind::other:
            // A new empty file under a fresh name, renamed over the entry: a link, FIFO or
            // device there is replaced, never opened.
            return replace_file(name, {});
        case EntryKind::missing: {
            auto created = create_empty_file_exclusively(name);
            if (!created) return std::unexpected(created.error());
            if (*created) return {};
            break;
        }
        }
    }
    return replace_file(name, {});
}

}  // namespace vesk
