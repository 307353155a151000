#include "harness/engine/worker_launch.hpp"

#include <system_error>

#include "harness/engine/failure_report.hpp"
#include "harness/engine/test_seams.hpp"
#include "harness/engine/thread_identity.hpp"

namespace harness::engine {

namespace {

std::thread spawn(std::size_t index, const CaseDescriptor& descriptor, const ExecutionSettings& settings,
                  const std::shared_ptr<Completions>& channel) {
    if (const std::optional<std::errc> injected = injected_spawn_error())
        throw std::system_error(std::make_error_code(*injected));
    // By value: a worker abandoned by fail-fast may outlive the run's selection.
    return std::thread([index, descriptor, settings, channel] {
        name_current_thread(descriptor.name);
        channel->send(execute_case(index, descriptor, settings));
    });
}

}  // namespace

std::thread launch_case(std::size_t index, const CaseDescriptor& descriptor, const ExecutionSettings& settings,
                        bool run_tests, const std::shared_ptr<Completions>& channel) {
    if (!run_tests || descriptor.ignore) {
        channel->send(Completion{index, report::Outcome::ignored(), std::nullopt, {}});
        return {};
    }
    try {
        return spawn(index, descriptor, settings, channel);
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::resource_unavailable_try_again)
            raise_runner_failure(std::string("failed to spawn thread to run test: ") + error.what());
    }
    channel->send(execute_case(index, descriptor, settings));
    return {};
}

}  // namespace harness::engine
