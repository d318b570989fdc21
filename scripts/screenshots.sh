#!/usr/bin/env bash
# Walks the wizard through every page with a real 3000000-byte file under the
# offscreen platform and saves docs/screenshots/<n>-<page>.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DIVARO_BUILD:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target wizard_shoot -j"$(nproc)"
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen timeout 120 "$build/tests/wizard/wizard_shoot" docs/screenshots
