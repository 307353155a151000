#pragma once
// An environment the tests control completely.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "harness/options/options.hpp"

namespace options_test {

// Values that are not valid text are given as nullopt.
using FakeEnv = std::map<std::string, std::optional<std::string>, std::less<>>;

inline harness::EnvLookup lookup_in(const FakeEnv& env) {
    return [&env](std::string_view name) -> std::optional<harness::EnvValue> {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        if (!it->second) return harness::EnvValue{"\xff", false};
        return harness::EnvValue{*it->second, true};
    };
}

}  // namespace options_test
