#!/usr/bin/env bash
# Sets up, builds and starts the Divaro wizard (arguments go to the program).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec "${DIVARO_BUILD:-build}/app/divaro" "$@"
