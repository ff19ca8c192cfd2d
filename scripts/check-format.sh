#!/usr/bin/env bash
# Fails when a C++ source differs from .clang-format (run `cmake --build build
# --target format` to apply it).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is missing (scripts/deps.sh installs it)"; exit 1; }
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format: every source follows .clang-format"
