#!/usr/bin/env bash
# Installs the Debian 12 packages Divaro needs, when any is missing.
#
#   scripts/setup.sh            what building and running the programs needs
#   scripts/setup.sh --test     that, and the tools the test suite uses
#   scripts/setup.sh --package  that, and the tools that make the Debian package
#
# Installing needs root: it runs apt-get directly as root, through sudo otherwise;
# without either it names the missing packages and how to install them, and fails.
set -euo pipefail

# Building and running the programs (one package a line).
run_packages=(
  cmake
  g++
  make
  pkgconf
  qt6-base-dev
  qt6-base-dev-tools
  qt6-tools-dev        # Qt Linguist tools: extracting the texts to translate (lupdate, lrelease)
  qt6-l10n-tools
  qt6-qpa-plugins
  qt6-wayland  # the window on a Wayland session (qt6-qpa-plugins brings X's)
  libgl-dev
  fontconfig
  fonts-liberation2
  libssl-dev   # SHA-256 of the pieces (libcrypto); MD5 of the recovery data
  libgf-complete-dev  # GF(2^16) arithmetic of the recovery data
  zlib1g-dev   # CRC-32 of the recovery data
)

# Added for the test suite.
test_packages=(
  libgtest-dev
  xvfb
  xauth
  weston       # its headless backend: the window tests on Wayland
  util-linux
  mount
  e2fsprogs
  xfsprogs     # a file system that clones, for the pieces hashed from the source
  appstream
  desktop-file-utils
  groff-base
  bash-completion
  dpkg-dev
  file
  lintian      # the package is checked as Debian checks its own
  debootstrap  # tests/install: the package installed into a fresh Debian 12
  libx11-dev   # with libxtst-dev: the pointer probe of bench/latency_bench.cpp
  libxtst-dev
  dash         # the join script is tested under dash, bash and busybox sh
  busybox
  par2         # the recovery sets are checked and repaired by par2 too
)

# Added for making the Debian package (cpack -G DEB) with the hardening flags.
package_packages=(
  dpkg-dev
  file
)

usage() {
  sed -n '2,9s/^# \{0,1\}//p' "$0"
}

wanted=("${run_packages[@]}")
case "${1:-}" in
  "") ;;
  --test) wanted+=("${test_packages[@]}") ;;
  --package) wanted+=("${package_packages[@]}") ;;
  -h | --help) usage; exit 0 ;;
  *) echo "setup.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "setup.sh: this machine has no dpkg-query or apt-get; it is made for Debian 12." >&2
  echo "Install the equivalents of these Debian packages by hand, then build with cmake:" >&2
  echo "  ${wanted[*]}" >&2
  exit 1
fi

missing=()
for p in "${wanted[@]}"; do
  case " ${missing[*]} " in *" $p "*) continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

install=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive "${install[@]}"
  exit 0
fi

if command -v sudo >/dev/null 2>&1; then
  if sudo apt-get update && sudo DEBIAN_FRONTEND=noninteractive "${install[@]}"; then
    exit 0
  fi
  echo >&2
  echo "setup.sh: installing through sudo failed." >&2
fi

{
  echo "setup.sh: these packages are missing, and installing them needs root:"
  echo "  ${missing[*]}"
  if ! command -v sudo >/dev/null 2>&1; then
    echo "sudo is not installed here. Install them as root, for instance with:"
  else
    echo "Install them as root, for instance with:"
  fi
  echo "  su -c 'apt-get update && ${install[*]}'"
  echo "or run this script as root. Then run the same command again as yourself."
} >&2
exit 1
