#!/usr/bin/env bash
# zelmora-setup --help-dir copies the help files the data directory lacks and
# never replaces one that is there; a missing source is reported, not fatal.
# What it creates is private (whatever the umask); --make-private closes an
# old, open installation; nothing it does follows a link in the data folder.
#   test_setup_help.sh ZELMORA_SETUP HELP_BUILD_DIR
set -euo pipefail
setup=$1 built=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }
run_setup() { # case-name data-dir help-dir
    "$setup" --user-file "$tmp/$1.conf" --system-file "" --data-dir "$2" --help-dir "$3" \
        > "$tmp/$1.out" 2> "$tmp/$1.err" || bad "$1: zelmora-setup failed: $(cat "$tmp/$1.err")"
}

# Source help: two distinct small files stand in for the compiled ones.
src=$tmp/src
mkdir -p "$src"
printf 'ITSF-en' > "$src/vantor_enhelp.chm"
printf 'ITSF-ru' > "$src/vantor_ruhelp.chm"

# 1. Fresh data directory: both copied.
run_setup fresh "$tmp/fresh" "$src"
for l in en ru; do
    cmp -s "$src/vantor_${l}help.chm" "$tmp/fresh/vantor_${l}help.chm" || bad "fresh: $l help not copied"
done
[ -f "$tmp/fresh/pcdata.dt" ] || bad "fresh: no list file"

# 2. A help file already there is kept; the missing one is copied.
mkdir -p "$tmp/kept"
printf 'admin copy' > "$tmp/kept/vantor_enhelp.chm"
run_setup kept "$tmp/kept" "$src"
[ "$(cat "$tmp/kept/vantor_enhelp.chm")" = "admin copy" ] || bad "kept: existing help file replaced"
cmp -s "$src/vantor_ruhelp.chm" "$tmp/kept/vantor_ruhelp.chm" || bad "kept: missing ru help not copied"

# 3. A source without the Russian file: warned about, English still copied, success.
mkdir -p "$tmp/half-src"
cp "$src/vantor_enhelp.chm" "$tmp/half-src/"
run_setup half "$tmp/half" "$tmp/half-src"
[ -f "$tmp/half/vantor_enhelp.chm" ] || bad "half: en help not copied"
[ ! -e "$tmp/half/vantor_ruhelp.chm" ] || bad "half: ru help appeared from nowhere"
grep -q "vantor_ruhelp.chm" "$tmp/half.err" || bad "half: missing source not reported"

# 4. The real compiled files, as scripts/run.sh passes them.
if [ -f "$built/vantor_enhelp.chm" ]; then
    run_setup built "$tmp/built" "$built"
    for l in en ru; do
        cmp -s "$built/vantor_${l}help.chm" "$tmp/built/vantor_${l}help.chm" || bad "built: $l help not copied"
    done
fi

# 5. Private by default, whatever the umask: folders 3770 (setgid and sticky), the list 0660, help 0640.
(umask 000; run_setup modes "$tmp/modes" "$src")
for d in "" /MACRO /FILES; do
    [ "$(stat -c %a "$tmp/modes$d")" = 3770 ] || bad "modes: folder $tmp/modes$d is $(stat -c %a "$tmp/modes$d")"
done
[ "$(stat -c %a "$tmp/modes/pcdata.dt")" = 660 ] || bad "modes: pcdata.dt is $(stat -c %a "$tmp/modes/pcdata.dt")"
[ "$(stat -c %a "$tmp/modes/vantor_enhelp.chm")" = 640 ] || bad "modes: help is $(stat -c %a "$tmp/modes/vantor_enhelp.chm")"

# 6. --make-private on an old, open installation: "others" lose their access,
# the folders become sticky, and both are said; links are never followed, a file with a second name is
# left alone, nothing outside changes.
old=$tmp/old outside=$tmp/outside
mkdir -p "$old/MACRO" "$old/FILES" "$outside"
printf 'list' > "$old/pcdata.dt"
printf 'macro' > "$old/MACRO/nightly.pac"
printf 'sel' > "$old/FILES/rooms.pac"
printf 'mine' > "$outside/secret"
printf 'twice' > "$outside/linked"
chmod 2775 "$old" "$old/MACRO" "$old/FILES"
chmod 0664 "$old/pcdata.dt" "$old/FILES/rooms.pac"
chmod 0666 "$old/MACRO/nightly.pac" "$outside/secret" "$outside/linked"
ln -s "$outside/secret" "$old/FILES/planted.pac"
ln -s "$outside" "$old/MACRO/folder"
ln "$outside/linked" "$old/FILES/hard.pac"
"$setup" --user-file "$tmp/old.conf" --system-file "" --data-dir "$old" --make-private \
    > "$tmp/old.out" 2> "$tmp/old.err" || bad "make-private: zelmora-setup failed: $(cat "$tmp/old.err")"
for f in "" /MACRO /FILES; do
    [ "$(stat -c %a "$old$f")" = 3770 ] || bad "make-private: $old$f is $(stat -c %a "$old$f")"
done
[ "$(stat -c %a "$old/pcdata.dt")" = 660 ] || bad "make-private: pcdata.dt is $(stat -c %a "$old/pcdata.dt")"
[ "$(stat -c %a "$old/MACRO/nightly.pac")" = 660 ] || bad "make-private: macro is $(stat -c %a "$old/MACRO/nightly.pac")"
[ "$(stat -c %a "$old/FILES/rooms.pac")" = 660 ] || bad "make-private: selection is $(stat -c %a "$old/FILES/rooms.pac")"
[ "$(stat -c %a "$outside/secret")" = 666 ] || bad "make-private followed a symbolic link"
[ "$(stat -c %a "$outside")" = "$(stat -c %a "$tmp/src")" ] || bad "make-private followed a link to a folder"
[ "$(stat -c %a "$outside/linked")" = 666 ] || bad "make-private changed a file that has a second name outside"
grep -q 'hard.pac has other names' "$tmp/old.err" || bad "make-private did not name the hard-linked file: $(cat "$tmp/old.err")"
grep -q 'access is taken away' "$tmp/old.out" || bad "make-private did not say what it did: $(cat "$tmp/old.out")"
grep -q 'pcdata.dt: 664 -> 660' "$tmp/old.out" || bad "make-private did not list pcdata.dt: $(cat "$tmp/old.out")"
grep -q 'MACRO: 2775 -> 3770' "$tmp/old.out" || bad "make-private did not list MACRO/: $(cat "$tmp/old.out")"
grep -q '3 folders of .* are now sticky' "$tmp/old.out" || bad "make-private did not say it set the sticky bit: $(cat "$tmp/old.out")"
[ "$(cat "$old/pcdata.dt")" = list ] || bad "make-private changed the list's content"
"$setup" --user-file "$tmp/old.conf" --system-file "" --data-dir "$old" --make-private > "$tmp/old2.out" 2>&1
grep -qE 'taken away|now sticky' "$tmp/old2.out" && bad "make-private said it changed something on a private folder"
# A private folder of the older mode (2770) only gets the sticky bit, and says so.
chmod 2770 "$old" "$old/MACRO" "$old/FILES"
"$setup" --user-file "$tmp/old.conf" --system-file "" --data-dir "$old" --make-private > "$tmp/old3.out" 2>&1
grep -q 'taken away' "$tmp/old3.out" && bad "make-private said it took access away from a private folder"
grep -q '3 folders of .* are now sticky' "$tmp/old3.out" || bad "make-private did not make a 2770 folder sticky: $(cat "$tmp/old3.out")"
for f in "" /MACRO /FILES; do
    [ "$(stat -c %a "$old$f")" = 3770 ] || bad "make-private on 2770: $old$f is $(stat -c %a "$old$f")"
done

# 7. --replace-help replaces a help file, also one that is a link, by a new
# file: the link's target stays as it was.
ln -sf "$outside/secret" "$old/vantor_enhelp.chm"
printf 'old ru' > "$old/vantor_ruhelp.chm"
"$setup" --user-file "$tmp/old.conf" --system-file "" --data-dir "$old" --help-dir "$src" --replace-help \
    > "$tmp/replace.out" 2> "$tmp/replace.err" || bad "replace-help: zelmora-setup failed: $(cat "$tmp/replace.err")"
[ "$(cat "$outside/secret")" = mine ] || bad "replace-help wrote through a symbolic link"
[ -f "$old/vantor_enhelp.chm" ] && [ ! -L "$old/vantor_enhelp.chm" ] || bad "replace-help left the link in place"
cmp -s "$src/vantor_ruhelp.chm" "$old/vantor_ruhelp.chm" || bad "replace-help did not replace the ru help"
ls -a "$old" | grep -q '^\.vantor_' && bad "replace-help left a temporary file: $(ls -a "$old")"

# 8. A sub-folder planted as a link is refused and left alone; the rest is set up.
mkdir -p "$tmp/planted"
touch -d '-1 min' "$tmp/mark" "$outside"/*
ln -s "$outside" "$tmp/planted/MACRO"
"$setup" --user-file "$tmp/planted.conf" --system-file "" --data-dir "$tmp/planted" > "$tmp/planted.out" 2> "$tmp/planted.err" ||
    bad "planted: zelmora-setup failed: $(cat "$tmp/planted.err")"
grep -q 'MACRO is not a folder' "$tmp/planted.err" || bad "planted: the link was not reported: $(cat "$tmp/planted.err")"
[ -d "$tmp/planted/FILES" ] && [ -f "$tmp/planted/pcdata.dt" ] || bad "planted: the rest was not set up"
[ -z "$(find "$outside" -mindepth 1 -newer "$tmp/mark")" ] || bad "planted: something changed in $outside"
exit $fail
