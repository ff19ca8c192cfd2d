#!/usr/bin/env bash
# Builds the zelmora-agent Debian package, beside the console's: installs the
# build's "agent" component into a staging folder, adds the control file with
# the dependencies dpkg-shlibdeps finds, and packs it.
#   make-deb.sh BUILD_DIR SOURCE_DIR VERSION OUT_DIR
set -euo pipefail
build=$1 src=$2 version=$3 out=$4
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage/root" cmake --install "$build" --component agent --strip >/dev/null
root=$stage/root
doc=$root/usr/share/doc/zelmora-agent
printf 'zelmora-agent (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- Zelmora-Admin Center maintainers <maintainers@zelmora.invalid>  %s\n' \
    "$version" "$version" "$(date -R -u -d @"${SOURCE_DATE_EPOCH:-0}")" | gzip -9n > "$doc/changelog.gz"
install -d -m 0755 "$root/DEBIAN"
for s in postinst prerm postrm; do
    install -m 0755 "$src/packaging/agent/$s" "$root/DEBIAN/$s"
done
# What the program links, as Debian names it.
mkdir -p "$stage/debian"
printf 'Source: zelmora-agent\n\nPackage: zelmora-agent\nArchitecture: any\n' > "$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O -e"$root/usr/sbin/zelmora-agent" 2>/dev/null | sed -n 's/^shlibs:Depends=//p') || true
[ -n "$depends" ] || depends="libqt6core6 (>= 6.4), libqt6dbus6 (>= 6.4), libsystemd0, libudev1, libcrypt1, libssl3"
size=$(du -sk "$root" | cut -f1)
cat > "$root/DEBIAN/control" <<CONTROL
Package: zelmora-agent
Version: $version
Architecture: $(dpkg --print-architecture)
Maintainer: Zelmora-Admin Center maintainers <maintainers@zelmora.invalid>
Installed-Size: $size
Depends: $depends, systemd
Section: admin
Priority: optional
Description: Zelmora-Admin Center agent for Linux computers
 The program the Zelmora-Admin Center console talks to on a managed Linux
 computer: it blocks or enables the CD-ROM, floppy, USB flash and USB write
 device classes as the console asks (USB storage interfaces deauthorised,
 USB disks made read-only, other drives without their driver), keeps the
 wanted state across restarts and device events, and restarts the computer,
 turns it off or sets its clock through systemd.
CONTROL
mkdir -p "$out"
file=$out/zelmora-agent_${version}_$(dpkg --print-architecture).deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$file" >/dev/null
echo "$file"
