#!/usr/bin/env bash
# Checks what the cross presets built (run after building them):
#   check-cross.sh macos-arm64|macos-x86_64   both programs are Mach-O
#       executables for that architecture, and no _linux.cpp was compiled;
#   check-cross.sh musl                       both programs are static x86-64
#       ELF executables, and the harness passes every case it lists, here.
# Several presets may be named at once. Prints one line per preset that
# passes; on a failure says what is wrong and exits with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "error: $*" >&2
  exit 1
}

# header_word FILE OFFSET: the 32-bit little-endian word at OFFSET, in hex.
header_word() {
  od -A n -t x4 -j "$2" -N 4 --endian=little "$1" | tr -d ' '
}

# check_macho FILE CPUTYPE: a 64-bit Mach-O executable for that CPU type.
check_macho() {
  local file="$1" want_cpu="$2"
  [ -f "$file" ] || fail "$file is missing"
  local magic cpu kind
  magic=$(header_word "$file" 0)
  cpu=$(header_word "$file" 4)
  kind=$(header_word "$file" 12)
  [ "$magic" = feedfacf ] || fail "$file is not a 64-bit Mach-O file (magic $magic)"
  [ "$cpu" = "$want_cpu" ] || fail "$file is for CPU type $cpu, not $want_cpu"
  [ "$kind" = 00000002 ] || fail "$file is not a Mach-O executable (file type $kind)"
}

# check_no_linux_files DIR: no _linux.cpp in the build's compilation database.
check_no_linux_files() {
  local database="$1/compile_commands.json"
  [ -f "$database" ] || fail "$database is missing"
  local linux_files
  linux_files=$(grep -o '"file": *"[^"]*_linux\.cpp"' "$database" || true)
  [ -z "$linux_files" ] || fail "$1 compiled Linux files: ${linux_files//$'\n'/, }"
}

# check_static_elf FILE: an x86-64 ELF executable that names no program
# interpreter, so the kernel starts it without a dynamic loader.
check_static_elf() {
  local file="$1"
  [ -f "$file" ] || fail "$file is missing"
  local header
  header=$(readelf -h "$file" 2>&1) || fail "$file is not an ELF file: $header"
  grep -q 'Machine: *Advanced Micro Devices X86-64' <<<"$header" || fail "$file is not an x86-64 program"
  grep -Eq 'Type: *EXEC' <<<"$header" || fail "$file is not a plain (position-dependent) executable"
  if readelf -l "$file" | grep -q INTERP; then fail "$file is linked dynamically (it names a program interpreter)"; fi
}

# check_cases_pass HARNESS: every case the harness lists passes, here.
check_cases_pass() {
  local harness="$1" listed report status=0
  listed=$("$harness" --list | sed -n 's/^\([0-9][0-9]*\) tests, .*/\1/p')
  [ -n "$listed" ] && [ "$listed" -gt 0 ] || fail "$harness lists no cases"
  report=$("$harness" 2>&1) || status=$?
  if [ "$status" -ne 0 ] || ! grep -q "^test result: ok\. $listed passed; 0 failed" <<<"$report"; then
    printf '%s\n' "$report" >&2
    fail "$harness did not pass its $listed cases (exit status $status)"
  fi
  echo "$listed"
}

(($#)) || set -- macos-arm64 macos-x86_64 musl
for preset in "$@"; do
  dir="build/$preset"
  case "$preset" in
    macos-arm64 | macos-x86_64)
      # CPU_TYPE_ARM64 and CPU_TYPE_X86_64 (each with the 64-bit ABI bit).
      if [ "$preset" = macos-arm64 ]; then cpu=0100000c; else cpu=01000007; fi
      check_macho "$dir/hook_chain" "$cpu"
      check_macho "$dir/tool/vesk" "$cpu"
      check_no_linux_files "$dir"
      echo "$preset: hook_chain and vesk are Mach-O executables for ${preset#macos-}; no Linux file compiled"
      ;;
    musl)
      check_static_elf "$dir/hook_chain"
      check_static_elf "$dir/tool/vesk"
      passed=$(check_cases_pass "$dir/hook_chain")
      echo "musl: hook_chain and vesk are static x86-64 programs; the harness passed its $passed cases here"
      ;;
    *) fail "unknown cross preset '$preset' (known: macos-arm64, macos-x86_64, musl)" ;;
  esac
done
