#!/usr/bin/env bash
# Installs the Debian 12 packages the console, its tests and its tools need,
# also on a minimal system (a debootstrap minbase root lacks, for example,
# `file`, which CPack needs, and procps, whose sysctl the test lab uses).
# Uses sudo when not root. Safe to run again: apt skips what is there.
set -euo pipefail
PKGS=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev qt6-translations-l10n
  fonts-dejavu-core
  libcap2-bin iproute2 iputils-ping traceroute util-linux procps file
  xvfb xauth imagemagick x11-apps
  clang libclang-rt-14-dev clang-format
  fp-utils libchm-bin strace dpkg-dev desktop-file-utils
  ccache
  libsystemd-dev
  scdoc bash-completion lintian appstream
  # zelmora-agent: the journal, libcrypt's password hashing, udev; its tests'
  # mocked devices and D-Bus doubles
  libcrypt-dev libudev-dev libumockdev-dev umockdev python3-dbusmock dbus-daemon
  # TLS to pinned computers; stunnel4 puts TLS in front of the test agents
  libssl-dev openssl stunnel4
  # a capture of the lab's link in the agent's TLS test (dumpcap, tshark)
  tshark
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "deps.sh: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "deps.sh: not root and no sudo; as root run: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq -o DPkg::Lock::Timeout=120
$SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=120 "${missing[@]}"
