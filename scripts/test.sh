#!/usr/bin/env bash
# Fresh machine to test results: packages, build, the whole suite.
#   scripts/test.sh            normal build (build/)
#   scripts/test.sh asan       address + undefined behaviour sanitizers (build-asan/)
#   scripts/test.sh tsan       thread sanitizer, core and threaded tests (build-tsan/)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
