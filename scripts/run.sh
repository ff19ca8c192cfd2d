#!/usr/bin/env bash
# Fresh machine to running console: packages, build, first-use setup, start.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
# Ping and Tracert: the console itself stays unprivileged; only the small ICMP
# helper gets cap_net_raw, at the installed path the console looks for it.
# It is installed (sudo when not root) only when missing or out of date.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/CMakeCache.txt)
libexec=$(sed -n 's/^CMAKE_INSTALL_LIBEXECDIR:PATH=//p' build/CMakeCache.txt)
helper_src=build/src/icmphelper/zelmora-icmp-helper
helper_dst="${prefix:-/usr}/${libexec:-libexec}/zelmora-icmp-helper"
if ! cmp -s "$helper_src" "$helper_dst" 2>/dev/null || ! getcap "$helper_dst" 2>/dev/null | grep -q cap_net_raw; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO install -D -m 0755 "$helper_src" "$helper_dst"
  $SUDO setcap cap_net_raw+ep "$helper_dst"
fi
# First use: DirAdmin, LangAdmin, the data directory and its help files (never overwritten).
build/src/zelmora-setup --help-dir build/help "$@"
exec build/src/zelmora-admin
