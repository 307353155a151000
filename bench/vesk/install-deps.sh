#!/usr/bin/env bash
# What the vesk and large-output benchmarks need: the build set (compiler,
# CMake, SQLite), hyperfine to time and python3 to read its results. Not the
# test or Windows sets: no benchmark needs GoogleTest, Wine or MinGW.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh build
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v python3 >/dev/null || missing+=(python3)
if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
