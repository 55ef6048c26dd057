#!/usr/bin/env bash
# Runs each hostile input in a process of its own and prints its time and peak memory:
#   hostile_bench.sh <build folder> [seconds allowed per case, default 60]
# A case still running when its time is up shows "timeout" (a named pipe that hangs).
set -uo pipefail
build=${1:?build folder}
limit=${2:-60}
tool="$build/bin/bench_hostile_inputs"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$tool" make "$dir"
printf '%-38s %10s %12s  %s\n' case seconds "peak MiB" result
for name in png_text_chunk.png png_bomb.png jpeg_bomb.jpg jpeg_bomb_progressive.jpg jpeg_large_progressive.jpg \
            jpeg_arithmetic_bomb.jpg jpeg_arithmetic_bomb_progressive.jpg psd_bomb.psd \
            jpeg_arith_flat_2200.jpg jpeg_arith_flat_2200_progressive.jpg jpeg_arith_flat_4096.jpg \
            jpeg_arith_flat_4096_progressive.jpg jpeg_arith_padded.jpg jpeg_arith_padded_progressive.jpg \
            jpeg_scans_1000.jpg jpeg_scans_2000.jpg \
            jpeg_arith_flat_6784_progressive.jpg jpeg_arith_flat_10000_spectral.jpg \
            jpeg_arith_scans_1000_9456.jpg jpeg_arith_zeros_16384_progressive.jpg jpeg_arith_scans_500_16384.jpg \
            project_six_bombs.saml project_markers.saml project_keys_descending.saml ini_keys.ini \
            project_marker_blocks_1e4.saml project_marker_blocks_1e5.saml project_marker_blocks_1e6.saml \
            project_long_src.saml \
            ini_sections.ini fifo.png fifo.psd fifo.saml fifo.ini; do
  rm -rf "$dir/psd_out"; mkdir -p "$dir/psd_out"
  /usr/bin/time -o "$dir/time.txt" -f '%e %M %x' timeout "$limit" "$tool" run "$name" "$dir" \
    >"$dir/out.txt" 2>/dev/null
  read -r secs kib code < <(tail -n 1 "$dir/time.txt")
  result=$(head -c 100 "$dir/out.txt" | tr '\n' ' ')
  [ "$code" = 124 ] && result="timeout"
  [ -z "$result" ] && result="crash (exit $code)"
  printf '%-38s %10s %12s  %s\n' "$name" "$secs" "$(( ${kib:-0} / 1024 ))" "$result"
done
