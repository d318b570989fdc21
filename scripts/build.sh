#!/usr/bin/env bash
# Configures and builds Divaro with its tests and benchmarks into build/ (or $DIVARO_BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DIVARO_BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIVARO_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
