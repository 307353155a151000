#include "tool/files.hpp"

#include <system_error>

namespace vesk {

Result<bool> remove_entry(const std::filesystem::path& path) {
    std::error_code ec;
    const bool removed = std::filesystem::remove(path, ec);
    if (ec) return std::unexpected(Error::from_errno(ec.value(), "cannot remove", path));
    return removed;
}

bool directory_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace vesk
