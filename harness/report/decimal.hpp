#pragma once
// Numbers as the machine-readable reports write them.

#include <string>

#include "harness/report/outcome.hpp"

namespace harness::report {

// `value` in the shortest decimal form that reads back as the same double,
// never in exponent notation, without a trailing ".0" ("0.0123", "2").
std::string shortest_decimal(double value);

// A duration as seconds in the form of shortest_decimal.
std::string seconds_decimal(Duration duration);

}  // namespace harness::report
