#!/usr/bin/env bash
# on_display.sh x11|wayland PROGRAM [ARGS...]
# Starts a private display server (Xvfb, or weston's headless backend), runs
# PROGRAM on it with Qt's matching platform plugin, stops the server and exits
# with PROGRAM's status. Exits 77 (skipped) when the server is not installed,
# unless DIVARO_REQUIRE_DISPLAYS=1, when that is a failure.
set -u
kind=$1
shift
missing() {
  if [ "${DIVARO_REQUIRE_DISPLAYS:-}" = 1 ]; then
    echo "on_display.sh: $1 is not installed (scripts/setup.sh --test installs it)" >&2
    exit 1
  fi
  echo "on_display.sh: $1 is not installed: skipped (scripts/setup.sh --test installs it)"
  exit 77
}
scratch=$(mktemp -d)
server=""
export XDG_RUNTIME_DIR=$scratch/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

case $kind in
  x11)
    command -v Xvfb >/dev/null || missing Xvfb
    exec 3>"$scratch/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/server.log" 2>&1 &
    server=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
    [ -s "$scratch/display" ] || { echo "Xvfb did not start:"; cat "$scratch/server.log"; exit 1; }
    export DISPLAY=":$(head -n1 "$scratch/display")" QT_QPA_PLATFORM=xcb DIVARO_DISPLAY_PLATFORM=xcb
    unset WAYLAND_DISPLAY
    ;;
  wayland)
    command -v weston >/dev/null || missing weston
    weston --backend=headless-backend.so --socket=wayland-test --width=1280 --height=1024 \
      --idle-time=0 >"$scratch/server.log" 2>&1 &
    server=$!
    for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/wayland-test" ] && break; sleep 0.1; done
    [ -S "$XDG_RUNTIME_DIR/wayland-test" ] || { echo "weston did not start:"; cat "$scratch/server.log"; exit 1; }
    # Only a Wayland compositor: Qt must find its wayland plugin by itself.
    export WAYLAND_DISPLAY=wayland-test DIVARO_DISPLAY_PLATFORM=wayland
    unset DISPLAY QT_QPA_PLATFORM
    ;;
  *)
    echo "on_display.sh: x11 or wayland, not $kind" >&2
    exit 2
    ;;
esac
"$@"
status=$?
[ $status -eq 0 ] || { echo "--- $kind server log:"; tail -n 20 "$scratch/server.log"; }
exit $status
