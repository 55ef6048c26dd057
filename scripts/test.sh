#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: an optimised build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, and (with clang) each fuzz target
# for a short time from its seeds (scripts/fuzz.sh runs them longer).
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
  bash "$root/scripts/fuzz.sh" "$fuzz_seconds"
else
  echo "== clang not found: fuzz targets skipped"
fi

echo "== sanitizer build"
# Line tables only (-g1): the sanitizers' reports keep file and line, the build stays quick.
bash "$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILL_SANITIZE=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"
