/*
 * Walks the arguments once, left to right, turning each into a free argument or into option names
 * with at most one attached value, and files every name under its table index. The option table
 * decides which names exist and which take an argument. The first problem met ends the walk with a
 * message; repeated options are looked for only once the whole line has been read.
 */
#include "harness/options/arg_split.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace harness::options {

namespace {

// Byte length of the character that starts with `lead`; a stray byte counts
// as one character so that any name can still be reported.
std::size_t char_length(unsigned char lead) {
    // The bytes 0xC0, 0xC1 and 0xF5 upward never begin a valid UTF-8 character, so they fall
    // through to 1 like ASCII and continuation bytes.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

std::string unrecognized(std::string_view name) {
    return "Unrecognized option: '" + std::string(name) + "'";
}

std::string missing(std::string_view name) {
    return "Argument to option '" + std::string(name) + "' missing";
}

// One option name as written in one argument (errors quote it as written).
struct Written {
    std::string_view name;
    Opt opt;
};

}  // namespace

const std::string* SplitArgs::value(Opt opt) const {
    // The pointer refers into this object, so it must not outlive it or a change to the list.
    const auto& list = values(opt);
    return list.empty() ? nullptr : &list.front();
}

std::expected<SplitArgs, std::string> split_arguments(std::span<const std::string> args) {
    SplitArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as filters, not options.
        if (arg.size() <= 1 || arg[0] != '-') {
            out.free.push_back(arg);
            continue;
        }
        if (arg == "--") {
            out.free.insert(out.free.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                            args.end());
            break;
        }

        std::vector<Written> names;
        std::optional<std::string> attached;
        if (arg.starts_with("--")) {
            const std::string_view tail = std::string_view(arg).substr(2);
            const std::size_t eq = tail.find('=');
            const std::string_view name = tail.substr(0, eq);
            // `--color=` attaches an empty argument, while a bare `--color` attaches none and
            // takes the next argument instead.
            if (eq != std::string_view::npos) attached = std::string(tail.substr(eq + 1));
            // find_option compares a one-character name with the short names, so `--q` is accepted
            // as `-q`.
            const std::optional<Opt> opt = find_option(name);
            if (!opt) return std::unexpected(unrecognized(name));
            names.push_back({name, *opt});
        } else {
            // A cluster of short options; an option taking an argument swallows
            // the rest of the cluster as that argument.
            std::size_t pos = 1;
            while (pos < arg.size()) {
                // Clamped to the bytes that remain, since the argument may end in the middle of a
                // character.
                const std::size_t len =
                    std::min(char_length(static_cast<unsigned char>(arg[pos])), arg.size() - pos);
                const std::string_view name = std::string_view(arg).substr(pos, len);
                const std::optional<Opt> opt = name.size() == 1 ? find_option(name) : std::nullopt;
                if (!opt) return std::unexpected(unrecognized(name));
                names.push_back({name, *opt});
                pos += len;
                if (spec_of(*opt).takes_argument() && pos < arg.size()) {
                    attached = arg.substr(pos);
                    break;
                }
            }
        }

        for (std::size_t n = 0; n < names.size(); ++n) {
            const Written& w = names[n];
            const bool last = n + 1 == names.size();
            auto& slot = out.occurrences[static_cast<std::size_t>(w.opt)];
            if (!spec_of(w.opt).takes_argument()) {
                if (last && attached) {
                    return std::unexpected("Option '" + std::string(w.name) +
                                           "' does not take an argument");
                }
                // The empty entry is what makes given() true and lets the repeat check count flags
                // too.
                slot.emplace_back();
            } else if (last && attached) {
                slot.push_back(*attached);
            } else if (!last || i + 1 == args.size()) {
                return std::unexpected(missing(w.name));
            } else {
                // The next argument is taken whatever it looks like: `--skip --list` skips names
                // containing "--list". Advancing `i` keeps the outer loop from reading it a second
                // time.
                slot.push_back(args[++i]);
            }
        }
    }

    for (std::size_t o = 0; o < option_count; ++o) {
        const OptionSpec& spec = option_table()[o];
        // Reported in table order under the display name, so `-q --quiet` is refused as 'quiet'
        // given more than once.
        if (spec.kind != OptionKind::multi && out.occurrences[o].size() > 1) {
            return std::unexpected("Option '" + std::string(spec.display_name()) +
                                   "' given more than once");
        }
    }
    return out;
}

}  // namespace harness::options
