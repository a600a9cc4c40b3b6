#!/usr/bin/env bash
# Builds extract_archive (Release) and extracts archives that expand far
# beyond their size: one entry of a gibibyte, five of 250 MiB, a gibibyte
# whose headers say one kibibyte, and one honest entry of 200 MiB.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTOREL_BENCH_BUILD:-$root/build-bench}
data=${VANTOREL_BENCH_DATA:-/tmp/vantorel-bench}/zip
make_zip=$root/tests/fixtures/make_zip.py

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVANTOREL_BUILD_BENCH=ON -DVANTOREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_extract_archive

mkdir -p "$data"
declare -A archives=(
  [gibibyte]='[{"name": "bombe.pdf", "zeros": 1024}]'
  [five]='[{"name": "b1", "zeros": 250}, {"name": "b2", "zeros": 250}, {"name": "b3", "zeros": 250}, {"name": "b4", "zeros": 250}, {"name": "b5", "zeros": 250}]'
  [lying]='[{"name": "luege.qlv", "zeros": 1024, "declared": 1024}]'
  [honest200]='[{"name": "gross.pdf", "zeros": 200}]'
)
for name in gibibyte five lying honest200; do
  [[ -f $data/$name.zip ]] || python3 "$make_zip" "$data/$name.zip" "${archives[$name]}"
  rm -rf "$data/out" && mkdir "$data/out"
  echo "$name ($(stat -c %s "$data/$name.zip") bytes):"
  "$build/bench/extract_archive" "$data/$name.zip" "$data/out"
done
rm -rf "$data/out"
