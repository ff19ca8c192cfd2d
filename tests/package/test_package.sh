#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, checks what the
# installation wrote (files, settings, private data directory, the helper's
# group, mode and capability), attacks the installed helper and console as an
# ordinary member of the group, starts the console as such a user against the
# installed data directory, runs the post-install step again and again while a
# member swaps symbolic links in the data directory, upgrades an open old
# installation, removes and purges the package and checks that the
# administrators' data stays. Cleans up after itself, also when a check fails.
#   test_package.sh BUILD_DIR SOURCE_DIR SANITIZED(0|1) PREFIX LIBEXECDIR STEAL_PROBE
set -uo pipefail
build=$1 src=$2 sanitized=${3:-0} prefix=${4:-/usr} libexec=${5:-libexec} probe_build=${6:-}

DATA=/var/lib/zelmora
CONF=/etc/xdg/Zelmora/Zelmora.conf
PKG=zelmora-admin
HELPER=$prefix/$libexec/zelmora-icmp-helper

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root (installs a package on this machine)"
[ "$sanitized" = 0 ] || skip "sanitizer build: the package is tested with the normal build only"
for tool in cpack dpkg-deb dpkg-shlibdeps apt-get getcap setpriv strace lintian appstreamcli file; do
    command -v "$tool" >/dev/null || skip "$tool not installed (run scripts/deps.sh)"
done
# Never touch a real installation or an administrator's data.
if grep -q "installed" <<< "$(dpkg-query -W -f='${Status}' "$PKG" 2>/dev/null)"; then
    skip "$PKG is installed on this machine"
fi
[ ! -e "$DATA" ] || skip "$DATA exists (an earlier installation's data)"
[ ! -e "$(dirname "$CONF")" ] || skip "$(dirname "$CONF") exists"
getent group zelmora >/dev/null && skip "group zelmora exists"

tmp=$(mktemp -d)
console_pid= tracer_pid= swapper_pid=
cleanup() {
    [ -n "$console_pid" ] && kill -KILL "$console_pid" 2>/dev/null
    [ -n "$tracer_pid" ] && kill -KILL "$tracer_pid" 2>/dev/null
    [ -n "$swapper_pid" ] && kill -KILL $swapper_pid 2>/dev/null
    apt-get purge -y -qq -o DPkg::Lock::Timeout=120 "$PKG" >/dev/null 2>&1
    rm -rf "$DATA" "$(dirname "$CONF")"
    dpkg-statoverride --list "$HELPER" >/dev/null 2>&1 && dpkg-statoverride --remove "$HELPER"
    getent group zelmora >/dev/null && delgroup --quiet --system zelmora >/dev/null 2>&1
    rm -rf "$tmp"
}
trap cleanup EXIT

fail=0
bad() { echo "FAIL: $*"; fail=1; }
# The attacker's tool, where an ordinary user may run it.
chmod 0755 "$tmp"
[ -z "$probe_build" ] || install -m 0755 "$probe_build" "$tmp/steal_probe"
die() { echo "FAIL: $*"; exit 1; }

# --- Build ---------------------------------------------------------------------
(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out") > "$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; die "cpack failed"; }
deb=$(ls "$tmp"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || die "no .deb produced"
echo "built $(basename "$deb")"

control=$(dpkg-deb -f "$deb")
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 qt6-qpa-plugins fonts-dejavu-core libcap2-bin; do
    grep -Eq "(^|, )$d( |,|$)" <<< "$depends" || bad "Depends lacks $d: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for r in xdg-utils xchm qt6-translations-l10n; do
    grep -Eq "(^|, )$r( |,|$)" <<< "$recommends" || bad "Recommends lacks $r: $recommends"
done
grep -q '^Section: admin' <<< "$control" || bad "Section is not admin"
# No package twice in Depends (dpkg-shlibdeps adds the linked libraries).
repeated=$(tr ',' '\n' <<< "$depends" | sed 's/^ *//; s/ .*//' | sort | uniq -d)
[ -z "$repeated" ] || bad "Depends names twice: $repeated ($depends)"

# lintian: no error and no warning (overrides only with a reason, in the package).
lintian --tag-display-limit 0 --fail-on error,warning "$deb" > "$tmp/lintian.log" 2>&1 ||
    bad "lintian: $(grep -E '^[EW]:' "$tmp/lintian.log" | head -20)"
grep -E '^[EW]:' "$tmp/lintian.log" && bad "lintian reports the lines above"
# Every override says why: a comment right above it.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/lintian/overrides/zelmora-admin > "$tmp/overrides" ||
    bad "no lintian overrides file"
awk '/^#/ { said = 1; next } !NF { said = 0; next } !said { print "no reason above: " $0; bad = 1 } END { exit bad }' \
    "$tmp/overrides" || bad "an override without a comment: $(cat "$tmp/overrides")"

# --- Install -------------------------------------------------------------------
apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" > "$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; die "installing the package failed"; }
# A first installation says how to let an administrator into the group.
grep -q 'sudo adduser NAME zelmora' "$tmp/install.log" ||
    bad "the post-install step does not say how to join the group: $(cat "$tmp/install.log")"

for f in "$prefix/bin/zelmora-admin" "$prefix/bin/zelmora-setup" "$prefix/bin/zelmora-batch" \
    "$prefix/bin/zelmora-list"; do
    [ -x "$f" ] || bad "$f not installed"
done
[ -f "$prefix/share/man/man1/zelmora-list.1.gz" ] || bad "no manual page for zelmora-list"
desktop=$prefix/share/applications/zelmora-admin.desktop
[ -f "$desktop" ] || bad "no desktop entry"
grep -qx 'Exec=zelmora-admin' "$desktop" || bad "desktop entry does not start zelmora-admin"
grep -qx 'Icon=zelmora-admin' "$desktop" || bad "desktop entry names another icon"
grep -qx 'Type=Application' "$desktop" || bad "desktop entry is not an application"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate --no-hints "$desktop" || bad "desktop entry does not validate"
fi
[ -f "$prefix/share/icons/hicolor/scalable/apps/zelmora-admin.svg" ] || bad "no icon"
# Stripped programs, the Debian documents, the AppStream metadata, the pages,
# the completion and the example units.
for f in "$prefix"/bin/zelmora-* "$HELPER"; do
    file -b "$f" | grep -q ', stripped' || bad "$f is not stripped: $(file -b "$f")"
done
doc=$prefix/share/doc/$PKG
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    bad "$doc/copyright is not machine-readable"
zcat "$doc/changelog.Debian.gz" | head -1 | grep -q "^$PKG ($(dpkg-deb -f "$deb" Version)) " ||
    bad "$doc/changelog.Debian.gz does not start with this version"
for f in examples/zelmora-nightly.service examples/zelmora-nightly.timer batch-json.md; do
    [ -f "$doc/$f" ] || bad "no $doc/$f"
done
metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null)
[ -n "$metainfo" ] || bad "no AppStream metadata in $prefix/share/metainfo"
for m in $metainfo; do
    appstreamcli validate --no-net "$m" > "$tmp/appstream.log" 2>&1 || bad "appstreamcli validate $m: $(cat "$tmp/appstream.log")"
done
for page in man1/zelmora-admin.1 man1/zelmora-batch.1 man1/zelmora-agent-sim.1 man8/zelmora-setup.8 \
    man8/zelmora-icmp-helper.8; do
    [ -f "$prefix/share/man/$page.gz" ] || bad "no manual page $page"
done
[ -f "$prefix/share/bash-completion/completions/zelmora-batch" ] || bad "no bash completion of zelmora-batch"
template=$prefix/share/zelmora/datadir-template
for f in pcdata.dt MACRO FILES vantor_enhelp.chm vantor_ruhelp.chm; do
    [ -e "$template/$f" ] || bad "template lacks $f"
done

# Settings: exactly the two values, system-wide.
[ -f "$CONF" ] || die "$CONF not written"
grep -qx "DirAdmin=$DATA" "$CONF" || bad "DirAdmin is not $DATA: $(cat "$CONF")"
grep -qx 'LangAdmin=0' "$CONF" || bad "LangAdmin is not 0: $(cat "$CONF")"
[ "$(stat -c %a "$CONF")" = 644 ] || bad "$CONF is not world-readable"

# Data directory: group zelmora, setgid and sticky folders, group-writable list, nothing
# for other users.
getent group zelmora >/dev/null || die "group zelmora not created"
gid=$(getent group zelmora | cut -d: -f3)
for d in "$DATA" "$DATA/MACRO" "$DATA/FILES"; do
    [ "$(stat -c '%a %G' "$d")" = "3770 zelmora" ] || bad "$d is $(stat -c '%a %G' "$d"), expected 3770 zelmora"
done
[ "$(stat -c '%a %G %s' "$DATA/pcdata.dt")" = "660 zelmora 0" ] ||
    bad "pcdata.dt is $(stat -c '%a %G %s' "$DATA/pcdata.dt"), expected an empty 660 zelmora file"
for l in en ru; do
    cmp -s "$template/vantor_${l}help.chm" "$DATA/vantor_${l}help.chm" || bad "$l help not in $DATA"
    [ "$(stat -c '%a %U %G' "$DATA/vantor_${l}help.chm")" = "640 root zelmora" ] ||
        bad "$l help is $(stat -c '%a %U %G' "$DATA/vantor_${l}help.chm"), expected 640 root zelmora"
done

# The ICMP helper, once the project has one, carries cap_net_raw and
# cap_dac_override (for its users' rate budget, in root's own folder) and
# nothing else.
if [ -d "$src/src/icmphelper" ]; then
    [ -x "$HELPER" ] || bad "$HELPER not installed"
    caps=$(getcap "$HELPER" 2>/dev/null)
    grep -Eq ' cap_dac_override,cap_net_raw[=+]ep$' <<< "$caps" || bad "$HELPER capability: '$caps'"
    [ "$(stat -c '%a %U' /run/zelmora-icmp 2>/dev/null)" = "700 root" ] ||
        bad "no rate budget folder /run/zelmora-icmp of root's, 0700: $(stat -c '%a %U' /run/zelmora-icmp 2>&1)"
    [ -f "$prefix/lib/tmpfiles.d/zelmora-admin.conf" ] || bad "no tmpfiles.d entry for the rate budget folder"
    # The console looks for the helper by the path it was compiled with.
    # (read whole: grep -q would end the pipe early and pipefail would call that a failure)
    { strings -a "$prefix/bin/zelmora-admin"; strings -a -el "$prefix/bin/zelmora-admin"; } | grep -xF "$HELPER" >/dev/null || bad "the console does not know the helper at $HELPER"
    # Only administrators may run it, and dpkg keeps it so on every unpack.
    [ "$(stat -c '%a %U %G' "$HELPER")" = "750 root zelmora" ] ||
        bad "$HELPER is $(stat -c '%a %U %G' "$HELPER"), expected 750 root zelmora"
    dpkg-statoverride --list "$HELPER" | grep -q '^root zelmora 750 ' || bad "no dpkg-statoverride for $HELPER"
    # Through a shell: setpriv itself still holds root's file-access rights
    # when it starts its command.
    outsider_run=(setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c 'exec "$0" "$@"')
    member_run=(setpriv --reuid=65534 --regid=65534 --groups="$gid" /bin/sh -c 'exec "$0" "$@"')
    if printf '' | "${outsider_run[@]}" "$HELPER" >/dev/null 2>&1; then
        bad "a user outside zelmora can run the helper"
    fi
    # Ping for an administrator: the helper echoes without root, from lab
    # host a to host b (it refuses loopback, as it refuses broadcast).
    lab_a="${ZELMORA_LAB:-lab}-a"
    if [ -e "/run/netns/$lab_a" ]; then
        answer=$(printf 'ECHO 10.77.0.2 64 1000 1 32\nECHO 127.0.0.1 64 1000 2 32\n' |
            timeout 10 ip netns exec "$lab_a" "${member_run[@]}" "$HELPER" 2>&1)
        grep -q '^READY' <<< "$answer" || bad "helper as a member of zelmora: $answer"
        grep -q '^REPLY 10\.77\.0\.2 60 ' <<< "$answer" || bad "no echo reply through the helper: $answer"
        grep -qx 'ERROR Permission denied' <<< "$answer" || bad "the installed helper echoed to loopback: $answer"
    else
        echo "note: network lab host $lab_a is not up; no echo sent through the installed helper"
    fi
    # A member's own process cannot reach into the running helper.
    if [ -n "$probe_build" ]; then
        out=$(timeout 30 "${member_run[@]}" "$tmp/steal_probe" -- "$HELPER")
        rc=$?
        echo "$out" | sed 's/^/installed helper: /'
        [ "$rc" -eq 0 ] || bad "a member's process reached the installed helper (probe status $rc): $out"
    fi
else
    echo "note: no ICMP helper in this tree; capability not checked"
fi

# --- The console as an ordinary user -----------------------------------------------
as_user() { setpriv --reuid=65534 --regid=65534 --groups="$gid" "$@"; }
as_user test -w "$DATA/pcdata.dt" || bad "a member of zelmora cannot write the list"
as_user test -w "$DATA/MACRO" -a -w "$DATA/FILES" || bad "a member of zelmora cannot write MACRO/ or FILES/"
setpriv --reuid=65534 --regid=65534 --clear-groups test -w "$DATA/pcdata.dt" &&
    bad "a user outside zelmora can write the list"
setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c "cat '$DATA/pcdata.dt'" >/dev/null 2>&1 &&
    bad "a user outside zelmora can read the list"

# A list of three computers, as an administrator would have it.
install -o root -g zelmora -m 0660 "$src/tests/data/records/pcdata_golden.dt" "$DATA/pcdata.dt"
sum_before=$(sha256sum "$DATA/pcdata.dt" | cut -d' ' -f1)
home=$tmp/home
mkdir -p "$home/.config" "$home/run"
chown -R 65534:65534 "$home"
chmod 700 "$home/run"
strace -f -qq -y -e trace=openat -o "$tmp/strace.log" \
    setpriv --reuid=65534 --regid=65534 --groups="$gid" \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CONFIG_DIRS=/etc/xdg \
        XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen "$prefix/bin/zelmora-admin" \
    > "$tmp/console.log" 2>&1 &
tracer_pid=$!
# The console is the tracer's child (setpriv and env exec in place).
for _ in $(seq 1 50); do
    console_pid=$(pgrep -P "$tracer_pid" | head -1)
    [ -n "$console_pid" ] && break
    sleep 0.1
done
[ -n "$console_pid" ] || die "the console did not start: $(cat "$tmp/console.log")"
# Up to 10 s for the list to be read, then it must still be running.
for _ in $(seq 1 50); do
    grep -q "pcdata.dt\", O_RDONLY.*= [0-9]" "$tmp/strace.log" 2>/dev/null && break
    sleep 0.2
done
sleep 2
# Started hardened: another process of the same user copies no descriptor
# out of it and cannot open its memory (the tracer holds the ptrace slot).
if [ -n "$probe_build" ] && kill -0 "$console_pid" 2>/dev/null; then
    out=$(as_user "$tmp/steal_probe" --pid "$console_pid")
    echo "$out" | sed 's/^/console: /'
    grep -q '^pidfd_getfd: Operation not permitted' <<< "$out" || bad "a descriptor was copied out of the console: $out"
    grep -q '^/proc/PID/mem: Permission denied' <<< "$out" || bad "the console's memory was opened: $out"
fi
if kill -0 "$console_pid" 2>/dev/null; then
    kill "$console_pid"
else
    bad "the console ended by itself: $(cat "$tmp/console.log")"
fi
# The tracer ends with its tracee; never wait on it without a bound.
for _ in $(seq 1 50); do
    kill -0 "$tracer_pid" 2>/dev/null || break
    sleep 0.1
done
kill -KILL "$console_pid" "$tracer_pid" 2>/dev/null
wait "$tracer_pid" 2>/dev/null
console_pid=
# The console opens the list through a descriptor of its folder (strace -y
# shows the folder's path beside the descriptor).
list_open="(\"$DATA/pcdata.dt\"|<$DATA>, \"pcdata.dt\")"
grep -qE "$list_open, O_RDONLY.*= [0-9]" "$tmp/strace.log" ||
    bad "the console did not open $DATA/pcdata.dt: $(grep pcdata "$tmp/strace.log")"
grep -q 'ENOENT' <(grep -E "$list_open" "$tmp/strace.log") && bad "the console did not find the list"

# --- The post-install step, again and again, while a member swaps links -----------
# Sentinels outside the data directory that the member points links at: a
# root-only file, a file and a folder open to all (which the member may change
# itself, but whose owner and mode root must not). None of them may change.
sentinels=$tmp/sentinels
mkdir -p "$sentinels/folder"
chmod 0755 "$tmp" "$sentinels"
printf 'root only' > "$sentinels/secret"; chmod 0600 "$sentinels/secret"
printf 'open' > "$sentinels/open"; chmod 0666 "$sentinels/open"
chmod 0777 "$sentinels/folder"
snapshot() { (cd "$sentinels" && stat -c '%n %a %u %g %s %Y %Z' secret && sha256sum secret &&
    stat -c '%n %a %u %g' open folder); }
before=$(snapshot)
swapper=$tmp/swap.sh
cat > "$swapper" <<SWAP
#!/bin/sh
exec 2>/dev/null
# Every name root writes or changes in the data directory (and the temporary
# name older versions wrote by), in turn a link to a
# sentinel and an open file of the member's.
while :; do
    for n in vantor_enhelp.chm vantor_ruhelp.chm .vantor_enhelp.chm.new MACRO/swap.pac FILES/swap.pac swap.pac; do
        for s in secret open folder; do
            rm -f "$DATA/\$n"; ln -s "$sentinels/\$s" "$DATA/\$n" 2>/dev/null
        done
        rm -f "$DATA/\$n"; printf x > "$DATA/\$n" 2>/dev/null; chmod 0666 "$DATA/\$n" 2>/dev/null
    done
done
SWAP
# A second one only on the older temporary name, as tight as a shell loop goes.
cat > "$swapper.tight" <<SWAP
#!/bin/sh
exec 2>/dev/null
while :; do ln -sfn "$sentinels/secret" "$DATA/.vantor_enhelp.chm.new"; done
SWAP
chmod 0755 "$swapper" "$swapper.tight"
# Started directly (not through a shell function), so $! is the swapper itself.
setpriv --reuid=65534 --regid=65534 --groups="$gid" /bin/sh "$swapper" &
swapper_pid=$!
setpriv --reuid=65534 --regid=65534 --groups="$gid" /bin/sh "$swapper.tight" &
swapper_pid="$swapper_pid $!"
postinst=/var/lib/dpkg/info/$PKG.postinst
runs=0 failed=0
for _ in $(seq 1 60); do
    "$postinst" configure "$(dpkg-query -W -f='${Version}' "$PKG")" > "$tmp/postinst.log" 2>&1 ||
        { failed=$((failed + 1)); cp "$tmp/postinst.log" "$tmp/postinst.failed"; }
    runs=$((runs + 1))
    [ -n "${ZELMORA_TEST_VERBOSE:-}" ] && echo "postinst run $runs at $SECONDS s"
done
kill $swapper_pid 2>/dev/null; wait $swapper_pid 2>/dev/null; swapper_pid=
after=$(snapshot)
[ "$before" = "$after" ] || bad "a file outside the data directory changed while a member swapped links:
$before
---
$after"
[ "$failed" = 0 ] || bad "the post-install step failed $failed times under the swapping: $(cat "$tmp/postinst.failed")"
echo "post-install step run $runs times against a member swapping links ($failed failed); sentinels unchanged: $([ "$before" = "$after" ] && echo yes || echo NO)"
rm -f "$DATA"/swap.pac "$DATA"/MACRO/swap.pac "$DATA"/FILES/swap.pac "$DATA"/.vantor_*
for n in vantor_enhelp.chm vantor_ruhelp.chm; do
    [ -f "$DATA/$n" ] && [ ! -L "$DATA/$n" ] || rm -f "$DATA/$n"
done

# --- Reinstall (as an upgrade does): data and settings kept, help refreshed, an
# open old installation made private and told so --------------------------------
chmod 2775 "$DATA" "$DATA/MACRO" "$DATA/FILES"
chmod 0664 "$DATA/pcdata.dt"
printf 'x' > "$DATA/MACRO/nightly.pac"
chmod 0666 "$DATA/MACRO/nightly.pac"
sed -i 's/^LangAdmin=0$/LangAdmin=1/' "$CONF"
printf 'stale' > "$DATA/vantor_enhelp.chm"
apt-get install -y -qq --reinstall -o DPkg::Lock::Timeout=120 "$deb" > "$tmp/reinstall.log" 2>&1 ||
    { cat "$tmp/reinstall.log"; bad "reinstalling the package failed"; }
[ "$(sha256sum "$DATA/pcdata.dt" | cut -d' ' -f1)" = "$sum_before" ] || bad "reinstall changed the list"
[ -f "$DATA/MACRO/nightly.pac" ] || bad "reinstall lost a macro"
grep -qx 'LangAdmin=1' "$CONF" || bad "reinstall overwrote LangAdmin: $(cat "$CONF")"
cmp -s "$template/vantor_enhelp.chm" "$DATA/vantor_enhelp.chm" ||
    bad "reinstall did not refresh the help: $(ls -la "$DATA"; cat "$tmp/reinstall.log")"
for d in "$DATA" "$DATA/MACRO" "$DATA/FILES"; do
    [ "$(stat -c %a "$d")" = 3770 ] || bad "the upgrade left $d at $(stat -c %a "$d")"
done
for f in "$DATA/pcdata.dt" "$DATA/MACRO/nightly.pac"; do
    [ "$(stat -c %a "$f")" = 660 ] || bad "the upgrade left $f at $(stat -c %a "$f")"
done
grep -q "zelmora-admin: .*access is taken away" "$tmp/reinstall.log" ||
    bad "the upgrade did not say that it took access away: $(cat "$tmp/reinstall.log")"
grep -q "zelmora-admin: .*now sticky" "$tmp/reinstall.log" ||
    bad "the upgrade did not say that it made the folders sticky: $(cat "$tmp/reinstall.log")"
if [ -d "$src/src/icmphelper" ]; then
    [ "$(stat -c '%a %U %G' "$HELPER")" = "750 root zelmora" ] ||
        bad "after the upgrade $HELPER is $(stat -c '%a %U %G' "$HELPER")"
    getcap "$HELPER" | grep -q 'cap_net_raw[=+]ep' || bad "after the upgrade $HELPER lacks cap_net_raw"
fi

# --- Remove, then purge: the data stays ------------------------------------------
apt-get remove -y -qq -o DPkg::Lock::Timeout=120 "$PKG" > "$tmp/remove.log" 2>&1 ||
    { cat "$tmp/remove.log"; bad "removing the package failed"; }
[ ! -e "$prefix/bin/zelmora-admin" ] || bad "zelmora-admin still there after removal"
[ "$(sha256sum "$DATA/pcdata.dt" | cut -d' ' -f1)" = "$sum_before" ] || bad "removal changed the list"
[ -f "$DATA/MACRO/nightly.pac" ] || bad "removal lost a macro"
[ -f "$CONF" ] || bad "removal deleted the settings"

apt-get purge -y -qq -o DPkg::Lock::Timeout=120 "$PKG" > "$tmp/purge.log" 2>&1 ||
    { cat "$tmp/purge.log"; bad "purging the package failed"; }
[ "$(sha256sum "$DATA/pcdata.dt" | cut -d' ' -f1)" = "$sum_before" ] || bad "purge changed the list"
[ -f "$DATA/MACRO/nightly.pac" ] || bad "purge lost a macro"
[ -d "$DATA/FILES" ] || bad "purge removed FILES/"
[ ! -e "$CONF" ] || bad "purge left $CONF"
# The package's own help files go with a purge; nothing else of the data folder.
for n in vantor_enhelp.chm vantor_ruhelp.chm; do
    [ ! -e "$DATA/$n" ] || bad "purge left $DATA/$n"
done
[ -d "$DATA" ] && [ -d "$DATA/MACRO" ] || bad "purge removed the data folder"
dpkg-statoverride --list "$HELPER" >/dev/null 2>&1 && bad "purge left the dpkg-statoverride of $HELPER"

[ "$fail" = 0 ] && echo "package installed, checked, run, removed and purged"
exit $fail
