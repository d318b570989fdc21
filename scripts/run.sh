#!/usr/bin/env bash
# Sets up, builds the programs in Release into build-release/ (or $DIVARO_RUN_BUILD)
# and starts the Divaro wizard; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  case " $* " in
    *" --help "* | *" -h "* | *" --version "*) ;;
    *)
      echo "run.sh: the wizard needs a desktop session, and neither DISPLAY nor WAYLAND_DISPLAY" >&2
      echo "is set. Run this from a terminal of your desktop (or over ssh -X)." >&2
      exit 1
      ;;
  esac
fi
scripts/setup.sh
build=${DIVARO_RUN_BUILD:-build-release}
scripts/build.sh --release
exec "$build/app/divaro" "$@"
