#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for a chosen time:
#   fuzz.sh <seconds per target> [target ...]      (default: every fuzz_* target)
# Each target starts from its seeds (fuzz/corpus/<name> and the test fixtures of its kind)
# with its dictionary (fuzz/dict/<name>.dict), and keeps what it finds in
# build/fuzz/corpus/<name> for the next run. QUILL_FUZZ_JOBS runs that many jobs at once.
# Prints one line per target: executions, coverage (cov) and features (ft).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?seconds per target}
shift || true
jobs=${QUILL_FUZZ_JOBS:-1}
build="$root/build/fuzz"
CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILL_FUZZ=ON

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/bin/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi

for name in "${targets[@]}"; do
  short=${name#fuzz_}
  corpus="$build/corpus/$short"
  seeds=$(mktemp -d)
  mkdir -p "$corpus"
  max_len=()
  [ -d "$root/fuzz/corpus/$short" ] && cp "$root/fuzz/corpus/$short"/* "$seeds"/ 2>/dev/null || true
  case "$short" in
    png) cp "$root"/tests/data/images/*.png "$seeds"/ ;;
    jpeg) cp "$root"/tests/data/images/*.jpg "$seeds"/; max_len=(-max_len=65536) ;;  # padded and many-scan seeds
    bmp) cp "$root"/tests/data/images/*.bmp "$seeds"/ ;;
    psd) cp "$root"/tests/data/psd/*.psd "$seeds"/ ;;
    project) cp "$root"/tests/data/projects/*.saml "$seeds"/ ;;
  esac
  dict=()
  [ -f "$root/fuzz/dict/$short.dict" ] && dict=(-dict="$root/fuzz/dict/$short.dict")
  log="$build/$name.log"
  rm -f "$build"/fuzz-*.log
  status=0
  if [ "$jobs" -gt 1 ]; then
    (cd "$build" && "$build/bin/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
      -rss_limit_mb=2048 -jobs="$jobs" -workers="$jobs" "${dict[@]}" "${max_len[@]}" "$corpus" "$seeds" >"$log" 2>&1) || status=$?
    cat "$build"/fuzz-*.log >>"$log" 2>/dev/null || true
  else
    "$build/bin/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      "${dict[@]}" "${max_len[@]}" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  fi
  rm -rf "$seeds"
  if [ "$status" -ne 0 ]; then
    echo "-- $name FAILED (log: $log)"
    tail -n 60 "$log"
    exit 1
  fi
  execs=$(grep -h 'stat::number_of_executed_units' "$log" | awk '{s += $2} END {print s + 0}')
  last=$(grep -hE '^#[0-9]+' "$log" | tail -n 1)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  echo "-- $name: ${seconds} s, ${execs} executions, cov ${cov:-?}, ft ${ft:-?}, corpus $(ls "$corpus" | wc -l) files"
done
