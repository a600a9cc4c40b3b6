#!/usr/bin/env bash
# Installs what is missing, builds and starts the program. The program works
# in its current directory (databases, settings, export and import folders);
# by default that is the folder "data" of the checkout. Arguments are passed
# on (batch modes).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTOREL_BUILD_DIR:-$root/build}"
work="${VANTOREL_WORK_DIR:-$root/data}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target vantorel
mkdir -p "$work"
cd "$work"
exec "$build/src/ui/vantorel" "$@"
