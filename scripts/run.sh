#!/usr/bin/env bash
# Fresh machine to running console: packages, build of what running needs,
# the ICMP helper, first-use setup, start. Arguments go to zelmora-setup
# (--data-dir DIR). The tests and benchmarks are not built (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
say() { printf 'run.sh: %s\n' "$*"; }
say "checking the Debian packages (scripts/deps.sh)"
scripts/deps.sh
say "configuring build/"
cmake --preset default >/dev/null
say "building the console, zelmora-setup, the ICMP helper and the help files"
cmake --build --preset default --target zelmora-admin zelmora-setup zelmora-icmp-helper zelmora_help
# Ping and Tracert: the console itself stays unprivileged; only the small ICMP
# helper gets cap_net_raw, at the installed path the console looks for it.
# It is installed (sudo when not root) only when missing or out of date.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/CMakeCache.txt)
libexec=$(sed -n 's/^CMAKE_INSTALL_LIBEXECDIR:PATH=//p' build/CMakeCache.txt)
helper_src=build/src/icmphelper/zelmora-icmp-helper
helper_dst="${prefix:-/usr}/${libexec:-libexec}/zelmora-icmp-helper"
# Only administrators may run it (0750): the group zelmora when this user is in
# it, else this user's own group.
helper_group=$(id -gn)
id -nG | tr ' ' '\n' | grep -qx zelmora && helper_group=zelmora
# Its rate budget per user lives in a folder of root's under /run (gone at boot).
budget_dir=$(sed -n 's/^ZELMORA_ICMP_BUDGET_DIR:STRING=//p' build/CMakeCache.txt)
budget_dir=${budget_dir:-/run/zelmora-icmp}
if ! cmp -s "$helper_src" "$helper_dst" 2>/dev/null || ! getcap "$helper_dst" 2>/dev/null | grep -q cap_dac_override ||
   [ "$(stat -c '%a %G' "$helper_dst" 2>/dev/null)" != "750 $helper_group" ] ||
   [ "$(stat -c '%a %U' "$budget_dir" 2>/dev/null)" != "700 root" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  say "installing the ICMP helper as $helper_dst with cap_net_raw and cap_dac_override, its budget folder $budget_dir${SUDO:+ (through sudo)}"
  $SUDO install -D -o root -g "$helper_group" -m 0750 "$helper_src" "$helper_dst"
  $SUDO setcap cap_dac_override,cap_net_raw+ep "$helper_dst"
  $SUDO install -d -o root -g root -m 0700 "$budget_dir"
else
  say "ICMP helper $helper_dst is up to date"
fi
# First use: DirAdmin, LangAdmin, the data directory and its help files (never overwritten).
say "first-use setup (zelmora-setup): settings and data directory, where missing"
build/src/setup/zelmora-setup --help-dir build/help "$@"
say "starting the console (build/src/app/zelmora-admin)"
exec build/src/app/zelmora-admin
