#!/usr/bin/env bash
# Fresh machine to running console: packages, build, first-use setup, start.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
# First use: DirAdmin, LangAdmin and the data directory (never overwritten).
build/src/zelmora-setup "$@"
exec build/src/zelmora-admin
