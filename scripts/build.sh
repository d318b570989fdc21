#!/usr/bin/env bash
# Configures and builds Divaro.
#   scripts/build.sh             with its tests and benchmarks, RelWithDebInfo, into build/ (or $DIVARO_BUILD)
#   scripts/build.sh --release   the programs alone, Release, into build-release/ (or $DIVARO_RUN_BUILD)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --release ]]; then
  build=${DIVARO_RUN_BUILD:-build-release}
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDIVARO_TESTS=OFF -DDIVARO_BENCH=OFF >/dev/null
elif [[ $# -eq 0 ]]; then
  build=${DIVARO_BUILD:-build}
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIVARO_TESTS=ON >/dev/null
else
  echo "usage: scripts/build.sh [--release]" >&2
  exit 2
fi
cmake --build "$build" -j"$(nproc)"
