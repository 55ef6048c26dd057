#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: an optimised build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, and (with clang) each fuzz target
# for a bounded time over the fixtures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${QUILL_FUZZ_SECONDS:-20}

bash "$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "== optimised build"
bash "$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DQUILL_WERROR=ON
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"

if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzz targets (${fuzz_seconds} s each)"
  CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILL_FUZZ=ON
  for target in "$root"/build/fuzz/bin/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=$(mktemp -d)
    seeds="$root/tests/data/${name#fuzz_}"
    case "$name" in fuzz_bmp|fuzz_png|fuzz_jpeg) seeds="$root/tests/data/images" ;; esac
    echo "-- $name"
    "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 -timeout=10 -rss_limit_mb=2048 \
      "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) 2>"$corpus.log" || { tail -n 60 "$corpus.log"; exit 1; }
    tail -n 1 "$corpus.log"
    rm -rf "$corpus" "$corpus.log"
  done
else
  echo "== clang not found: fuzz targets skipped"
fi

echo "== sanitizer build"
bash "$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILL_SANITIZE=ON
ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"
