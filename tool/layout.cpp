#include "tool/layout.hpp"

#include <cstdlib>

namespace vesk {

namespace {
const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}
}  // namespace

Result<std::filesystem::path> tool_home() {
    if (const char* ryx_home = non_empty_env("RYX_HOME")) return std::filesystem::path(ryx_home);
    // USERPROFILE is where a Windows host keeps the user's home; HOME wins where both exist.
    for (const char* name : {"HOME", "USERPROFILE"}) {
        if (const char* home = non_empty_env(name)) return std::filesystem::path(home) / ".ryx";
    }
    return std::unexpected(Error::plain("cannot find the tool home: none of RYX_HOME, HOME, USERPROFILE is set"));
}

Result<OpenDirectory> open_veskery(const std::filesystem::path& home) {
    auto tool_home = OpenDirectory::open(home);
    if (!tool_home) return std::unexpected(tool_home.error());
    return tool_home->open_child(veskery_dir_name);
}

}  // namespace vesk
