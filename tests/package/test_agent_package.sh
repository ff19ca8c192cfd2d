#!/usr/bin/env bash
# zelmora-agent's own package: built from the build tree beside the
# console's, with the program, the systemd unit, the man page and the
# configuration example; its control file and maintainer scripts; lintian
# finds no error. Nothing is installed on this machine.
#   test_agent_package.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$1 src=$2 version=$3
skip() { echo "SKIP: $*"; exit 77; }
for tool in dpkg-deb dpkg-shlibdeps gzip; do
    command -v "$tool" >/dev/null || skip "$tool not installed (run scripts/deps.sh)"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }

deb=$(bash "$src/packaging/agent/make-deb.sh" "$build" "$src" "$version" "$tmp") || { echo "FAIL: make-deb.sh"; exit 1; }
contents=$(dpkg-deb -c "$deb")
for path in ./usr/sbin/zelmora-agent ./lib/systemd/system/zelmora-agent.service \
    ./usr/share/man/man8/zelmora-agent.8.gz ./usr/share/zelmora-agent/agent.conf \
    ./usr/share/doc/zelmora-agent/copyright ./usr/share/doc/zelmora-agent/changelog.gz; do
    check "package holds $path" "grep -q ' $path\$' <<< \"\$contents\""
done
check "nothing of the console's windows in it" "! grep -q 'zelmora-admin\|applications/' <<< \"\$contents\""
check "files belong to root" "! grep -v '^[-dl][rwxs-]* root/root ' <<< \"\$contents\" | grep -q ."
control=$(dpkg-deb -f "$deb")
check "package name" "grep -q '^Package: zelmora-agent$' <<< \"\$control\""
check "depends on what it links" "grep -q '^Depends: .*libqt6dbus6.*libudev1' <<< \"\$control\" || grep -q '^Depends: .*libudev1.*libqt6dbus6' <<< \"\$control\""
dpkg-deb -e "$deb" "$tmp/ctl"
for s in postinst prerm postrm; do
    check "$s is a valid shell script" "sh -n '$tmp/ctl/$s'"
done
# The program links no widget, nothing of the console's windows.
dpkg-deb -x "$deb" "$tmp/root"
check "links no Qt widgets" "! ldd '$tmp/root/usr/sbin/zelmora-agent' | grep -q libQt6Widgets"
check "man page renders" "man -l '$tmp/root/usr/share/man/man8/zelmora-agent.8.gz' >/dev/null 2>&1"
check "unit starts the installed program" "grep -q '^ExecStart=/usr/sbin/zelmora-agent$' '$tmp/root/lib/systemd/system/zelmora-agent.service'"
if command -v lintian >/dev/null; then
    out=$(lintian --no-tag-display-limit "$deb" 2>&1)
    echo "$out"
    check "lintian finds no error" "! grep -q '^E:' <<< \"\$out\""
fi
exit $fail
