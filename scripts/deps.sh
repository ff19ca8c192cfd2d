#!/usr/bin/env bash
# Installs the Debian 12 packages the console, its tests and its tools need.
# Uses sudo when not root. Safe to run again: apt skips what is there.
set -euo pipefail
PKGS=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev qt6-translations-l10n
  fonts-dejavu-core
  libcap2-bin iproute2 iputils-ping traceroute util-linux
  xvfb xauth imagemagick x11-apps
  clang libclang-rt-14-dev clang-format
  fp-utils libchm-bin strace dpkg-dev desktop-file-utils
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq -o DPkg::Lock::Timeout=120
$SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=120 "${missing[@]}"
