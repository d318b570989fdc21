#!/usr/bin/env bash
# Installs what building, running and testing Divaro needs on Debian 12, if missing.
set -euo pipefail
packages=(cmake g++ make pkgconf qt6-base-dev qt6-base-dev-tools libgl-dev libgtest-dev
          fonts-liberation2 fontconfig xvfb xauth util-linux)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
