#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the client need.
set -euo pipefail
PKGS=(
  g++ cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-psql libqt6opengl6-dev
  libgl-dev libcrypto++-dev zlib1g-dev libbz2-dev libpq-dev
  postgresql postgresql-contrib
  lua5.4 7zip xvfb xauth python3
  breeze-icon-theme libqt6svg6 qt6-translations-l10n
  qt6-pdf-dev libqpdf-dev libfreexl-dev wv
  fonts-liberation2
  openbox xdotool imagemagick trayer
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
