#!/usr/bin/env bash
# Installs what is missing, builds Quillet and starts the editor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release
exe="$root/build/release/bin/quillet"
if [ ! -x "$exe" ]; then
  echo "Built the libraries, tests and benchmarks; the editor itself is not built yet."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: set DISPLAY (or run under xvfb-run) to start the editor." >&2
  exit 1
fi
exec "$exe" "$@"
