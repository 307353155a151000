#!/usr/bin/env bash
# The cases of the built harness program are CTest tests of their own: every
# name `hook_chain --list` gives is registered once, in listing order,
# labelled "scenario", running the program on that case alone; and
# `ctest -L scenario -R <name>` picks exactly that case (no case's name may
# contain another's). Without the label, the project's own tests named after
# a case match as well.
set -euo pipefail
ctest="$1" build_dir="$2" program="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }

listed=$("$program" --list --format terse | sed 's/: test$//')
[ -n "$listed" ] || fail "the program listed no cases"
registered=$("$ctest" --test-dir "$build_dir" --show-only=json-v1 -L '^scenario$')
names=$(jq -r '.tests[].name' <<<"$registered")
[ "$names" = "$listed" ] || fail "registered under the label: $names; listed: $listed"
while read -r name; do
  jq -e --arg name "$name" --arg program "$program" '
    [.tests[] | select(.name == $name)] | length == 1 and
    (.[0].command == [$program, "--exact", $name]) and
    (.[0].properties[] | select(.name == "LABELS") | .value | index("scenario") != null)' <<<"$registered" >/dev/null ||
    fail "$name: $(jq -c --arg name "$name" '.tests[] | select(.name == $name)' <<<"$registered")"
  picked=$("$ctest" --test-dir "$build_dir" --show-only=json-v1 -L '^scenario$' -R "$name" | jq -r '.tests[].name')
  [ "$picked" = "$name" ] || fail "ctest -L scenario -R $name picks: $picked"
done <<<"$listed"
echo "ok"
