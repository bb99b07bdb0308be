#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and test, if any are missing.
# Usage: scripts/deps.sh [PACKAGE...]   (the given packages instead, for the scripts that need more)
set -euo pipefail
packages=("$@")
[ $# -gt 0 ] || packages=(build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev librsvg2-dev libcairo2-dev
          libpango1.0-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev fonts-dejavu-core
          librsvg2-bin desktop-file-utils appstream)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
