/*
 * Brackets a run with the adoption of orphans; at its end or on an interrupt the same sweep ends
 * what was adopted and writes at most one warning, and where adoption is refused nothing is
 * registered or swept.
 */
#include "harness/engine/orphan_adoption.hpp"

#include <fmt/format.h>

#include "harness/core/standard_error.hpp"

namespace harness::engine {

namespace {

void end_and_warn() {
    const EndedOrphans ended = end_adopted_orphans();
    if (ended.count != 0) write_stderr(ended_orphans_warning(ended));
}

}  // namespace

std::string ended_orphans_warning(const EndedOrphans& ended) {
    if (ended.count == 0) return {};
    // Two processes both named sleep give a count of 2 but one name: "warning: ended 2 processes
    // that the tools left running: sleep".
    std::string text = fmt::format("warning: ended {} {} that the tools left running", ended.count,
                                   ended.count == 1 ? "process" : "processes");
    for (std::size_t i = 0; i < ended.commands.size(); ++i)
        text += (i == 0 ? ": " : ", ") + ended.commands[i];
    text += '\n';
    return text;
}

OrphanAdoption::OrphanAdoption() {
    adopting_ = start_adopting_orphans();
    if (!adopting_) return;
    const auto pass = live_creation_gate();
    registration_ = register_live(LiveKind::adopted, end_and_warn);
}

OrphanAdoption::~OrphanAdoption() {
    // As one step with respect to an interrupt, which would sweep as well.
    if (adopting_) registration_.retire(end_and_warn);
}

}  // namespace harness::engine
