/*
 * Turns the argument list into filled run options, the help text, or the first error met. The
 * arguments are split first, a help request is answered next, and only then does a one-use
 * Validator check the values and fill the options. The validator settles the unstable switch
 * before anything else, because many later steps depend on whether it was accepted. Bad arguments
 * become usage errors, while malformed environment settings become setting errors, so the caller
 * can tell the two apart.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "harness/core/standard_error.hpp"

#include "harness/options/options.hpp"
#include "harness/options/arg_split.hpp"
#include "harness/options/env_settings.hpp"
#include "harness/options/format_option.hpp"
#include "harness/options/gate_message.hpp"
#include "harness/options/option_table.hpp"

namespace harness::options {

namespace {

using options::Opt;
using options::SplitArgs;

std::unexpected<OptionsError> usage_error(std::string message) {
    return std::unexpected(OptionsError{OptionsError::Kind::usage, std::move(message)});
}

std::unexpected<OptionsError> setting_failure(std::string message) {
    return std::unexpected(OptionsError{OptionsError::Kind::setting, std::move(message)});
}

// Validates the split command line in a fixed order; the first failure wins.
class Validator {
public:
    Validator(const SplitArgs& split, const EnvLookup& env) : split_(split), env_(env) {}

    ParseOutcome run() {
        RunOptions opts;

        // The environment must permit the switch before its keyword is looked at, so a wrong
        // keyword without that permission reports the missing permission. Only when both checks
        // pass does unstable_ become true.
        if (const std::string* keyword = split_.value(Opt::unstable)) {
            if (!options::setting_present(env_, env_unstable)) {
                return usage_error("the option `" + std::string(1, unstable_switch) +
                                  "` is only accepted on a development toolchain; set " +
                                  std::string(env_unstable) + " to allow it");
            }
            if (*keyword != unstable_keyword) {
                return usage_error("the argument `" + *keyword + "` of option `" +
                                  std::string(1, unstable_switch) + "` is not recognised (expected `" +
                                  std::string(unstable_keyword) + "`)");
            }
            unstable_ = true;
        }

        // Options are tried in the order of this list, not in the order they were typed: with
        // shuffle and fail_fast both given and no unstable switch, the message is about fail_fast.
        for (const Opt gated : {Opt::force_run_in_process, Opt::exclude_should_panic, Opt::fail_fast,
                                Opt::report_time, Opt::ensure_time, Opt::shuffle}) {
            if (split_.given(gated) && !unstable_) {
                return usage_error(gate_message(options::spec_of(gated).long_name, "flag"));
            }
        }
        opts.force_run_in_process = split_.given(Opt::force_run_in_process);
        opts.exclude_should_panic = split_.given(Opt::exclude_should_panic);
        opts.fail_fast = split_.given(Opt::fail_fast);

        // Either timing option creates the time options, but only ensure_time turns an excess into
        // an error. With neither given, the threshold settings are not read, so a malformed one
        // goes unreported.
        if (split_.given(Opt::report_time) || split_.given(Opt::ensure_time)) {
            TimeOptions time;
            time.error_on_excess = split_.given(Opt::ensure_time);
            // The slots point into the local `time`, so it must be filled before it is copied into
            // the options after the loop.
            const std::pair<std::string_view, TimeThreshold*> kinds[] = {
                {env_time_unit, &time.unit},
                {env_time_integration, &time.integration},
                {env_time_doctest, &time.doctest},
            };
            for (const auto& [name, slot] : kinds) {
                auto read = options::read_threshold_setting(env_, name);
                if (!read) return setting_failure(std::move(read.error()));
                // The outer result says whether reading failed, the inner one whether there was a
                // value. Without a value the slot keeps its default threshold.
                if (*read) *slot = **read;
            }
            opts.time_options = time;
        }

        // The environment can switch shuffling on only after the unstable switch was accepted;
        // otherwise its setting has no effect and causes no error.
        opts.shuffle = split_.given(Opt::shuffle) ||
                       (unstable_ && options::setting_switched_on(env_, env_shuffle));

        // A seed on the command line wins, and the environment's seed is then not read at all.
        // Giving a seed does not set opts.shuffle here.
        if (const std::string* seed = split_.value(Opt::shuffle_seed)) {
            if (!unstable_) return usage_error(gate_message("shuffle-seed", "option"));
            const auto parsed = parse_unsigned(*seed, std::numeric_limits<std::uint64_t>::max());
            if (!parsed) {
                return usage_error("argument for --shuffle-seed must be a number (error: " + parsed.error() + ")");
            }
            opts.shuffle_seed = *parsed;
        } else if (unstable_) {
            auto read = options::read_seed_setting(env_, env_shuffle_seed);
            if (!read) return setting_failure(std::move(read.error()));
            opts.shuffle_seed = *read;
        }

        const bool include_ignored = split_.given(Opt::include_ignored);
        const bool quiet = split_.given(Opt::quiet);
        opts.exact = split_.given(Opt::exact);
        opts.list = split_.given(Opt::list);
        opts.skip = split_.values(Opt::skip);
        opts.run_benchmarks = split_.given(Opt::bench);
        // Tests are left out only when bench is given without test: neither option runs tests,
        // bench alone runs benchmarks, and both together run both.
        opts.run_tests = !opts.run_benchmarks || split_.given(Opt::test);

        if (const std::string* path = split_.value(Opt::logfile)) opts.logfile = *path;

        if (include_ignored && split_.given(Opt::ignored)) {
            return usage_error("the options --include-ignored and --ignored are mutually exclusive");
        }
        opts.ignored_mode = include_ignored            ? IgnoredMode::include
                            : split_.given(Opt::ignored) ? IgnoredMode::only
                                                         : IgnoredMode::no;

        opts.filters = split_.free;

        opts.nocapture = split_.given(Opt::nocapture) || split_.given(Opt::no_capture) ||
                         options::setting_switched_on(env_, env_nocapture);

        if (const std::string* threads = split_.value(Opt::test_threads)) {
            const auto parsed = parse_unsigned(*threads, std::numeric_limits<std::size_t>::max());
            if (!parsed) {
                return usage_error("argument for --test-threads must be a number > 0 (error: " + parsed.error() + ")");
            }
            // The cast loses nothing because parsing was already limited to the range of
            // std::size_t. Zero parses as a valid number, so it needs its own check.
            const auto count = static_cast<std::size_t>(*parsed);
            if (count == 0) return usage_error("argument for --test-threads must not be 0");
            opts.test_threads = count;
        }

        if (const std::string* color = split_.value(Opt::color)) {
            if (*color == "auto") {
                opts.color = ColorChoice::automatic;
            } else if (*color == "always") {
                opts.color = ColorChoice::always;
            } else if (*color == "never") {
                opts.color = ColorChoice::never;
            } else {
                return usage_error("argument for --color must be auto, always, or never (was " +
                                  *color + ")");
            }
        }

        // An explicit format decides the style alone, and quiet then has no influence on it; quiet
        // matters only when no format is given.
        if (const std::string* format = split_.value(Opt::format)) {
            auto style = read_format(*format, unstable_);
            if (!style) return usage_error(std::move(style.error()));
            opts.style = *style;
        } else {
            opts.style = quiet ? Style::terse : Style::pretty;
        }

        opts.show_output = split_.given(Opt::show_output);

        // This comes after the last check that can fail, so a rejected command line yields its
        // error without the warning.
        if (opts.logfile) {
            write_stderr("warning: `--logfile` is deprecated");
        }
        return opts;
    }

private:
    // Both are references, so the split arguments and the environment must outlive the validator.
    const SplitArgs& split_;
    const EnvLookup& env_;
    bool unstable_ = false;
};

}  // namespace

ParseOutcome parse_options(std::span<const std::string> args, const EnvLookup& env) {
    // An empty list has no first element and cannot be shortened by one, so both lines treat it
    // separately. The name is a view into `args`, not a copy.
    const std::string_view program = args.empty() ? std::string_view("...") : args.front();
    const std::span<const std::string> rest = args.empty() ? args : args.subspan(1);

    auto split = options::split_arguments(rest);
    if (!split) return usage_error(std::move(split.error()));
    // Help wins over every check in the validator, such as a missing unstable switch, but not over
    // a failure to split the arguments.
    if (split->given(Opt::help)) return HelpRequested{help_text(program)};
    return Validator(*split, env).run();
}

}  // namespace harness::options
