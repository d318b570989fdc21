#!/usr/bin/env bash
# Sets up, builds the programs in Release into build-release/ (or $DIVARO_RUN_BUILD)
# and makes the Debian package there: build-release/divaro_VERSION_ARCH.deb.
# Install it, as root, with: apt install ./build-release/divaro_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package
build=${DIVARO_RUN_BUILD:-build-release}
scripts/build.sh --release
(cd "$build" && rm -f divaro_*.deb && cpack -G DEB >/dev/null)
ls "$build"/divaro_*.deb
