#!/usr/bin/env bash
# Fresh machine to running console: packages, build, first-use setup, start.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
# First use: DirAdmin, LangAdmin, the data directory and its help files (never overwritten).
build/src/zelmora-setup --help-dir build/help "$@"
exec build/src/zelmora-admin
