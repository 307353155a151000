#include "tool/note.hpp"

#include <cstdio>
#include <utility>

namespace vesk {

namespace {
std::string& note_prefix() {
    static std::string prefix = "vesk";
    return prefix;
}
}  // namespace

void set_note_prefix(std::string prefix) { note_prefix() = std::move(prefix); }

void note(std::string_view message) {
    // One fprintf per line keeps lines whole even when stderr is shared.
    std::fprintf(stderr, "%s: %.*s\n", note_prefix().c_str(), static_cast<int>(message.size()),
                 message.data());
}

}  // namespace vesk
