#!/usr/bin/env bash
# Fails when a source under src/ includes a header of a folder it may not use.
# Layers, lowest first; a file may include its own folder and any lower layer:
#   base, platform, records, audit, agent, batch, tools (beside it agentd, the
#   Linux agent's core, enrol and fleet), widgets, the feature windows agent/ui,
#   batch/ui, tools/ui, audit/ui, enrol/ui, fleet/ui (one layer: none of them includes
#   another), app, and on top the programs setup/, batchcli/, auditcli/,
#   listcli/, simulator/, icmphelper/, agentmain/ and app/main.cpp.
# tests/, bench/ and fuzz/ may include anything. See docs/source-layout.md.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folder a path under src/ belongs to ("agent/ui/X.h" -> agent/ui).
folder_of() {
    local path=$1
    case "$path" in
    */ui/*) echo "${path%%/ui/*}/ui" ;;
    */*) echo "${path%%/*}" ;;
    *) echo "" ;;
    esac
}

# The rank of a folder; empty for what is no layer (a generated file, a header
# in the same folder named without its folder).
rank_of() {
    case "$1" in
    base) echo 0 ;;
    platform) echo 1 ;;
    records) echo 2 ;;
    audit) echo 3 ;;
    agent) echo 4 ;;
    batch) echo 5 ;;
    tools | agentd | enrol | fleet) echo 6 ;;
    widgets) echo 7 ;;
    agent/ui | batch/ui | tools/ui | audit/ui | enrol/ui | fleet/ui) echo 8 ;;
    app) echo 9 ;;
    setup | batchcli | simulator | icmphelper | auditcli | agentmain | listcli | program) echo 10 ;;
    *) echo "" ;;
    esac
}

status=0
checked=0
while IFS= read -r -d '' file; do
    rel=${file#src/}
    from=$(folder_of "$rel")
    [ "$rel" = "app/main.cpp" ] && from=program
    from_rank=$(rank_of "$from")
    if [ -z "$from_rank" ]; then
        echo "$file: in no layer (add its folder to scripts/check-layers.sh and docs/source-layout.md)"
        status=1
        continue
    fi
    checked=$((checked + 1))
    while IFS=: read -r line include; do
        target=${include#*\"}
        target=${target%%\"*}
        to=$(folder_of "$target")
        to_rank=$(rank_of "$to")
        [ -n "$to_rank" ] || continue
        [ "$to" = "$from" ] && continue
        if [ "$to_rank" -ge "$from_rank" ]; then
            echo "$file:$line: includes \"$target\": $from may not use $to"
            status=1
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files -z 'src/*.cpp' 'src/*.h')

if [ "$status" -ne 0 ]; then
    echo "layers: includes against the allowed directions (lowest first: base, platform, records, audit, agent, batch, tools, widgets, */ui, app, programs)"
    exit 1
fi
echo "layers: $checked sources include only their own folder and lower layers"
