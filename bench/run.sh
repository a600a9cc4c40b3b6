#!/usr/bin/env bash
# Builds the benchmarks (Release), makes an empty and a big logbook once and
# measures how opening them compares. Extra arguments go to open_logbook
# (e.g. --runs 50).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTOREL_BENCH_BUILD:-$root/build-bench}
data=${VANTOREL_BENCH_DATA:-/tmp/vantorel-bench}
entries=${VANTOREL_BENCH_ENTRIES:-200000}

# Tests off: the benchmarks need none, and their configuration needs GTest.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVANTOREL_BUILD_BENCH=ON -DVANTOREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_make_logbook bench_open_logbook

export QT_QPA_PLATFORM=offscreen
make_logbook() { # folder entries
  if [[ -f $1/Vantorel.db ]]; then
    echo "using $1"
  else
    "$build/bench/make_logbook" "$1" "$2"
  fi
}
make_logbook "$data/empty" 0
make_logbook "$data/big-$entries" "$entries"

"$build/bench/open_logbook" "$@" "$data/empty" "$data/big-$entries"
