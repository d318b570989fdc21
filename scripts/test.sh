#!/usr/bin/env bash
# Sets up (with the test tools), builds into build/ (or $DIVARO_BUILD) and runs
# the whole test suite. With --sanitize: a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ (or $DIVARO_BUILD), the same suite
# on it, any report failing its test.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=false
case "${1:-}" in
    --sanitize) sanitize=true ;;
    "") ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
esac
scripts/setup.sh --test
if $sanitize; then
    build=${DIVARO_BUILD:-build-sanitize}
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDIVARO_TESTS=ON \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
    cmake --build "$build" -j"$(nproc)"
    # Leaks are not failures here: Qt and fontconfig keep caches until exit.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    build=${DIVARO_BUILD:-build}
    DIVARO_BUILD=$build scripts/build.sh
fi
cd "$build"
# The window tests under Xvfb and weston fail here, not skip, when a server is missing.
export DIVARO_REQUIRE_DISPLAYS=1
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
