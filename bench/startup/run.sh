#!/usr/bin/env bash
# Start-up benchmark: builds hook_chain and the reference vesk in Release, the
# floor program, a no-op process and the small timing programs, then prints
# a table of ratios, each the median over interleaved pairs measured in this
# run (so a busy machine slows both sides of a pair alike), and a table of
# speed-ups from one worker to the default workers. Every row is
# measured twice, with the temporary directory on the machine's disk and on a
# tmpfs, since syncs and directory work cost very differently on the two. Not
# part of the test suite.
#
# usage: bench/startup/run.sh [rounds]     (default 31 pairs per row)
# VESK_EXE=/abs/path/to/vesk measures another tool, as with scripts/run.sh;
# BENCH_BUILD_DIR=<dir> builds (or reuses) the Release build there, and the
# generic POSIX build in <dir>-generic;
# BENCH_DISK_TMPDIR (default /var/tmp) and BENCH_TMPFS_DIR (default /dev/shm)
# name the two temporary directories; each must be of its kind.
set -euo pipefail
cd "$(dirname "$0")/../.."

rounds=${1:-31}
build=${BENCH_BUILD_DIR:-build/bench}
generic_build=$build-generic
disk_dir=${BENCH_DISK_TMPDIR:-/var/tmp}
tmpfs_dir=${BENCH_TMPFS_DIR:-/dev/shm}
here=bench/startup

# The compiler, CMake, Ninja and SQLite's headers: the build set is all.
scripts/install-deps.sh build

fs_type() { stat -f -c %T "$1"; }
case "$(fs_type "$disk_dir")" in
  tmpfs | ramfs) echo "error: $disk_dir is a $(fs_type "$disk_dir"); set BENCH_DISK_TMPDIR to a directory on a disk" >&2
                 exit 1 ;;
esac
if [ "$(fs_type "$tmpfs_dir")" != tmpfs ]; then
  echo "error: $tmpfs_dir is not a tmpfs; set BENCH_TMPFS_DIR to one (e.g. mount -t tmpfs tmpfs /mnt/x)" >&2
  exit 1
fi

release_build() {  # DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOOK_CHAIN_TESTS=OFF \
        -DVESK_EXE="${VESK_EXE:-}" "$@" >"$dir.log" 2>&1 &&
    cmake --build "$dir" --target hook_chain -j "$(nproc)" >>"$dir.log" 2>&1
}
mkdir -p "$(dirname "$build")"
release_build "$build" || { tail -20 "$build.log"; exit 1; }
build=$(cd "$build" && pwd)
harness=$build/hook_chain
vesk=${VESK_EXE:-$build/tool/vesk}
# The generic POSIX path (the files other POSIX systems build) on this
# machine, to compare with the Linux files; it runs the same tool, so only the
# harness differs. A tree without all of those files cannot build it, and the
# row says so.
generic_harness=
if release_build "$generic_build" -DHOOK_CHAIN_GENERIC_POSIX=ON -DVESK_EXE="$vesk"; then
  generic_harness=$(cd "$generic_build" && pwd)/hook_chain
fi

work=$(mktemp -d)
kind_dirs=()
trap 'rm -rf "$work" "${kind_dirs[@]}"' EXIT
cc=${CC:-gcc}
for program in noop pairs together; do "$cc" -O2 -o "$work/$program" "$here/$program.c"; done
"$cc" -O2 -pthread -o "$work/floor" "$here/floor.c" -lsqlite3

pairs() { "$work/pairs" "$rounds" "$@"; }
workers=${HARNESS_TEST_THREADS:-$(nproc)}
field() { awk -v n="$2" '{print $n}' <<<"$1"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# Medians of each case's time and of the whole run's over one-worker runs
# (JSON events with times), the cases laid out on the default workers in
# table order, each to the worker free first. Prints, in ms: the run, the sum
# of the cases, and the longest worker's share (the makespan).
case_time_bound() {
  for _ in $(seq "$rounds"); do
    HARNESS_UNSTABLE=1 "$harness" -X unstable-options --report-time --format json --test-threads=1
  done | awk -v workers="$workers" '
    /"type": "suite"/ && /"exec_time"/ {
      match($0, /"exec_time": [0-9.e+-]*/); times["", ++count[""]] = substr($0, RSTART + 13, RLENGTH - 13) * 1000
    }
    /"type": "test"/ && /"exec_time"/ {
      match($0, /"name": "[^"]*"/); name = substr($0, RSTART + 9, RLENGTH - 10)
      match($0, /"exec_time": [0-9.e+-]*/); time = substr($0, RSTART + 13, RLENGTH - 13) * 1000
      if (!(name in count)) order[++cases] = name
      times[name, ++count[name]] = time
    }
    function median(name,   n, i, j, t, v) {
      n = count[name]
      for (i = 1; i <= n; ++i) v[i] = times[name, i]
      for (i = 2; i <= n; ++i) { t = v[i]; for (j = i - 1; j > 0 && v[j] > t; --j) v[j + 1] = v[j]; v[j + 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
      for (w = 1; w <= workers; ++w) busy[w] = 0
      for (c = 1; c <= cases; ++c) {
        d = median(order[c]); sum += d
        free = 1
        for (w = 2; w <= workers; ++w) if (busy[w] < busy[free]) free = w
        busy[free] += d
      }
      makespan = 0
      for (w = 1; w <= workers; ++w) if (busy[w] > makespan) makespan = busy[w]
      printf "%.3f %.3f %.3f\n", median(""), sum, makespan
    }'
}

# measure KIND DIR: every row with TMPDIR in DIR; results in r_<row>_<kind>.
measure() {
  local kind=$1
  local dir
  dir=$(mktemp -d "$2/hook_chain_bench.XXXXXX")
  kind_dirs+=("$dir")
  mkdir "$dir/tmp"
  # A home with ten perches for the hook-check rows; the session is agent-0's.
  local home=$dir/home
  for i in $(seq 0 9); do
    local perch=$home/.ryx/veskery/agent-$i
    mkdir -p "$perch/inbox"
    printf '{"vesk_id":"agent-%s","started":"12:00:00 PDT","mode":"list","pid":%s,"session_id":"session-%s","state":"listener"}' \
      "$i" "$$" "$i" >"$perch/info.json"
    : >"$perch/ready"
  done
  printf '{"session_id":"session-0"}' >"$dir/payload"
  local cache=$home/.ryx/veskery/.session-cache
  local tool_env=(env HOME="$home" USERPROFILE="$home" RYX_HOME="$home/.ryx" VESK_SESSION_ID=session-0)
  local floor=("$work/floor" "$vesk")
  export TMPDIR=$dir/tmp

  declare -g "r_listing_$kind=$(pairs -- "$harness" --list -- "$work/noop")"
  # Warm: the session cache from the run before is there; cold: it is removed
  # before every run, so each one looks the session up among the perches.
  "${tool_env[@]}" "$vesk" hook-check <"$dir/payload" >/dev/null
  declare -g "r_warm_$kind=$("${tool_env[@]}" "$work/pairs" "$rounds" --stdin "$dir/payload" \
                             -- "$vesk" hook-check -- "$work/noop")"
  declare -g "r_cold_$kind=$("${tool_env[@]}" "$work/pairs" "$rounds" --stdin "$dir/payload" --unlink "$cache" \
                             -- "$work/noop" -- "$vesk" hook-check)"
  declare -g "r_one_$kind=$(pairs -- "$harness" --test-threads=1 -- "${floor[@]}")"
  declare -g "r_default_$kind=$(pairs -- "$harness" -- "${floor[@]}")"
  declare -g "r_parallel_$kind=$(pairs -- "$harness" -- "$work/floor" -j "$workers" "$vesk")"
  # Speed-ups, each read as (time of the first) / (time of the second).
  declare -g "r_speedup_$kind=$(pairs -- "$harness" --test-threads=1 -- "$harness")"
  declare -g "r_twice_$kind=$(pairs -- "$work/together" "${floor[@]}" + "${floor[@]}" -- "${floor[@]}")"
  declare -g "r_cases_$kind=$(pairs -- "${floor[@]}" -- "$work/floor" -j "$workers" "$vesk")"
  # Each case's own time, from one-worker runs: what a run on the default
  # workers could take at best, the cases taken in table order.
  declare -g "r_bound_$kind=$(case_time_bound)"
  if [ -n "$generic_harness" ]; then
    declare -g "r_generic_$kind=$(pairs -- "$generic_harness" --test-threads=1 -- "$harness" --test-threads=1)"
  else
    declare -g "r_generic_$kind="
  fi
  unset TMPDIR
}

load_before=$(load)
measure disk "$disk_dir"
measure tmpfs "$tmpfs_dir"
load_after=$(load)

# value ROW KIND N: field N of the row's pairs line ("-" when not measured).
value() {
  local line
  line=$(eval "echo \"\${r_$1_$2}\"")
  if [ -z "$line" ]; then echo "-"; else field "$line" "$3"; fi
}
# "A vs B" rows read A/B; the cold row is measured as no-op/vesk and inverted.
inverse() { awk -v x="$1" 'BEGIN { if (x > 0) printf "%.3f", 1 / x; else print "-" }'; }
verdict() { awk -v x="$1" -v limit="$2" -v op="$3" 'BEGIN {
  if (x == "-") { print "-"; exit }
  ok = (op == "<=") ? x <= limit : (op == ">=") ? x >= limit : x < limit; print ok ? "met" : "NOT met" }'; }
row() { printf '| %-44s | %9s | %8s | %10s | %9s | %-9s | %-15s |\n' "$@"; }
ratio_row() {  # LABEL ROW TARGET-OP TARGET [invert]
  local label=$1 name=$2 op=$3 limit=$4 invert=${5:-}
  local dw dc tw tc
  dw=$(value "$name" disk 1) dc=$(value "$name" disk 2) tw=$(value "$name" tmpfs 1) tc=$(value "$name" tmpfs 2)
  if [ -n "$invert" ]; then dw=$(inverse "$dw") dc=$(inverse "$dc") tw=$(inverse "$tw") tc=$(inverse "$tc"); fi
  local target="-" verdicts="-"
  if [ "$op" != "-" ]; then
    target="$op $limit"
    verdicts="$(verdict "$dw" "$limit" "$op"), $(verdict "$tw" "$limit" "$op")"
  fi
  row "$label" "$dw" "$dc" "$tw" "$tc" "$target" "$verdicts"
}

echo "cores: $(nproc), pairs per row: $rounds, default workers: $workers" \
     "(HARNESS_TEST_THREADS=${HARNESS_TEST_THREADS:-unset}); load average: $load_before before, $load_after after"
echo "TMPDIR: disk = $disk_dir ($(fs_type "$disk_dir")), tmpfs = $tmpfs_dir ($(fs_type "$tmpfs_dir"))"
echo
row "comparison (medians of interleaved pairs)" "disk wall" "disk CPU" "tmpfs wall" "tmpfs CPU" "target" \
    "verdict (disk, tmpfs)"
row "--------------------------------------------" "---------" "--------" "----------" "---------" "---------" \
    "---------------"
ratio_row "hook_chain --list vs no-op" listing "<=" 1.3
ratio_row "vesk hook-check, warm, vs no-op" warm "<=" 1.5
ratio_row "vesk hook-check, cold (10 perches), vs no-op" cold - - invert
ratio_row "full run, 1 worker, vs floor" one "<=" 1.1
ratio_row "full run, default workers, vs floor" default - -
ratio_row "full run, default workers, vs floor -j same" parallel - -
if [ -n "$generic_harness" ]; then
  ratio_row "full run, 1 worker, generic POSIX vs Linux" generic "<=" 1.15
else
  echo "(full run, generic POSIX vs Linux: not measured, this tree does not build the generic path; see $generic_build.log)"
fi

# Speed-ups from one worker to the default: the harness's, two floors side by
# side (what the cores give: twice the work in the time the pair took), and
# the floor's cases run on as many processes as the harness has workers,
# taken in the same order (what the cases, as they are cut, allow).
twice() { awk -v r="$1" 'BEGIN { if (r == "-") print "-"; else printf "%.3f", 2 / r }'; }
h_disk=$(value speedup disk 1) h_tmpfs=$(value speedup tmpfs 1)
f_disk=$(twice "$(value twice disk 1)") f_tmpfs=$(twice "$(value twice tmpfs 1)")
s_disk=$(value cases disk 1) s_tmpfs=$(value cases tmpfs 1)
srow() { printf '| %-56s | %6s | %6s |\n' "$@"; }
echo
srow "speed-up, 1 worker -> default workers (wall)" "disk" "tmpfs"
srow "--------------------------------------------------------" "------" "------"
srow "hook_chain" "$h_disk" "$h_tmpfs"
srow "two floors at once (per floor: what the cores give)" "$f_disk" "$f_tmpfs"
srow "floor, cases on the default workers (what cases allow)" "$s_disk" "$s_tmpfs"
# The run's one-worker time over what it would be with the cases' own times
# laid out on the workers and the runner's own part unchanged: what the
# cases, as they are cut, allow on cores that never slow each other (process
# start and exit are left out, which only flatters the bound).
bound() {
  awk -v run="$(value bound "$1" 1)" -v sum="$(value bound "$1" 2)" -v span="$(value bound "$1" 3)" 'BEGIN {
    if (run == "-") print "-"; else printf "%.3f", run / (run - sum + span) }'
}
srow "cases' own times laid out on the workers (bound)" "$(bound disk)" "$(bound tmpfs)"
echo
echo "targets: tmpfs >= 1.7: $(verdict "$h_tmpfs" 1.7 ">="); disk within 0.1 of two floors at once:" \
     "$(awk -v h="$h_disk" -v f="$f_disk" 'BEGIN { print (h == "-" || f == "-") ? "-" : (h >= f - 0.1) ? "met" : "NOT met" }')" \
     "($h_disk against $f_disk)"
echo
for kind in disk tmpfs; do
  echo "medians on $kind (ms): no-op $(value listing "$kind" 4), listing $(value listing "$kind" 3)," \
       "warm hook-check $(value warm "$kind" 3), floor $(value one "$kind" 4)," \
       "two floors at once $(value twice "$kind" 3), floor on the default workers $(value cases "$kind" 4)," \
       "full run $(value one "$kind" 3) (1 worker), $(value default "$kind" 3) (default)"
done
peak=$(value default disk 5)
echo "peak memory (max RSS): hook_chain --list $(value listing disk 5) kB, full run $peak kB" \
     "(the harness or one of its tool children, whichever is larger), vesk hook-check $(value warm disk 5) kB:" \
     "$(verdict "$peak" 10000 "<") (target < 10 MB)"
