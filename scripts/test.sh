#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${ORVANA_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
if [ -x scripts/windows-tests.sh ] && [ "${ORVANA_WINDOWS_TESTS:-1}" = "1" ]; then
  bash scripts/windows-tests.sh
fi
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
