#!/usr/bin/env bash
# The compiled help files are real CHM: an independent reader (chmlib) opens
# them, lists every topic, the contents and the index, and every page it
# extracts matches its source (pictures that were not there at build time
# are left out of the page, never left as a broken link).
#   test_chm.sh HELP_BUILD_DIR HELP_SOURCE_DIR
set -euo pipefail
build_dir=$1 src_dir=$2
for tool in enum_chmLib extract_chmLib iconv; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool not installed (package libchm-bin; run scripts/deps.sh)"
        exit 77
    fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# Strips what the build changes on purpose: the screenshot paragraphs and the charset.
normalise() { grep -v '<p class="shot">' | sed 's/charset=[A-Za-z0-9-]*/charset=X/'; }

for lang in en ru; do
    chm=$build_dir/vantor_${lang}help.chm
    [ -s "$chm" ] || { bad "$chm missing or empty"; continue; }
    # ITSF header, version 3, with the header length 0x60 of that version.
    magic=$(head -c 4 "$chm")
    [ "$magic" = "ITSF" ] || bad "$chm: no ITSF signature"
    version=$(od -An -tu4 -j4 -N4 "$chm" | tr -d ' ')
    [ "$version" = "3" ] || bad "$chm: ITSF version $version, expected 3"

    enum_chmLib "$chm" > "$tmp/$lang.list" || bad "enum_chmLib cannot open $chm"
    listed() { grep -q "[[:space:]]/$1\$" "$tmp/$lang.list"; }
    for f in '#SYSTEM' '#TOPICS' '#URLTBL' '$FIftiMain' toc.hhc index.hhk help.css; do
        listed "$f" || bad "$chm: $f not in the directory"
    done
    pages=0
    for page in "$src_dir/$lang"/*.html; do
        pages=$((pages + 1))
        name=$(basename "$page")
        listed "$name" || bad "$chm: topic $name not in the directory"
    done
    [ "$pages" -gt 0 ] || bad "no help pages in $src_dir/$lang"

    out=$tmp/$lang
    extract_chmLib "$chm" "$out" >/dev/null || bad "extract_chmLib failed on $chm"
    # The contents file links only to topics that exist.
    [ -f "$out/toc.hhc" ] || bad "$chm: toc.hhc cannot be extracted"
    { grep -o 'name="Local" value="[^"]*"' "$out/toc.hhc" 2>/dev/null || true; } | sed 's/.*value="//; s/"$//' | sort -u |
        while read -r local; do
            [ -f "$out/$local" ] || echo "FAIL: $chm: contents entry $local has no page"
        done | tee -a "$tmp/errors"
    for page in "$src_dir/$lang"/*.html; do
        name=$(basename "$page")
        got=$out/$name
        [ -f "$got" ] || { bad "$name not extracted from $chm"; continue; }
        if [ "$lang" = ru ]; then
            iconv -f WINDOWS-1251 -t UTF-8 "$got" > "$got.utf8" || { bad "$name is not windows-1251"; continue; }
            got=$got.utf8
            grep -q 'charset=windows-1251' "$got" || bad "$name does not declare windows-1251"
        fi
        diff <(normalise < "$page") <(normalise < "$got") > /dev/null || bad "$chm: $name differs from its source"
        # Every picture a page shows is inside the file.
        for img in $(grep -o 'src="images/[^"]*"' "$got" | sed 's/src="//; s/"$//'); do
            [ -f "$out/$img" ] || bad "$chm: $name shows $img, which is not in the file"
        done
    done
    echo "$chm: $pages topics listed and extracted"
done
[ -s "$tmp/errors" ] && fail=1
exit $fail
