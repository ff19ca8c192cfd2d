#!/usr/bin/env bash
# zelmora-setup --help-dir copies the help files the data directory lacks and
# never replaces one that is there; a missing source is reported, not fatal.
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
exit $fail
