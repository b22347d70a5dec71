#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test:
# the Windows build under Wine first, then all Linux tests through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${ORVANA_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
windows_status=0
if [ -x scripts/windows-tests.sh ] && [ "${ORVANA_WINDOWS_TESTS:-1}" = "1" ]; then
  # A Windows failure must not hide how the Linux tests fare; both count.
  bash scripts/windows-tests.sh || windows_status=$?
fi
cd "$BUILD_DIR"
linux_status=0
ctest --output-on-failure -j "$(nproc)" "$@" || linux_status=$?
if [ "$windows_status" -ne 0 ]; then
  echo "The Windows tests under Wine failed (status $windows_status); see above." >&2
  exit "$windows_status"
fi
exit "$linux_status"
