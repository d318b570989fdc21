#!/usr/bin/env bash
# Sets up (with the test tools), builds into build/ (or $DIVARO_BUILD) and runs
# the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
scripts/build.sh
cd "${DIVARO_BUILD:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
