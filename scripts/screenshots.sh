#!/usr/bin/env bash
# Walks the wizard through every page with a real 3000000-byte file under the
# offscreen platform and saves docs/screenshots/<n>-<page>.png; then takes the
# join window through its states, under Xvfb with the X platform where Xvfb is
# installed (offscreen otherwise), as docs/screenshots/join-<n>-<state>.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DIVARO_BUILD:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target wizard_shoot join_shoot -j"$(nproc)"
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen timeout 120 "$build/tests/wizard/wizard_shoot" docs/screenshots
if command -v xvfb-run >/dev/null; then
    timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
        "$build/tests/wizard/join_shoot" docs/screenshots
else
    QT_QPA_PLATFORM=offscreen timeout 120 "$build/tests/wizard/join_shoot" docs/screenshots
fi
