#!/usr/bin/env bash
# Builds the sync, forms and e2e tests with ThreadSanitizer and runs the
# sync and forms ones (the e2e ones too with ORVANA_TSAN_E2E=1, see below).
# Not part of the test command (a full instrumented build does not fit its
# time budget): run it after touching anything that two threads share, the
# request worker and what it posts to the window above all.
#
#   scripts/tsan.sh [extra ctest arguments]
#
# Builds into build-tsan/ (ORVANA_TSAN_BUILD_DIR moves it). Exit status 1
# when any test failed: a report of ThreadSanitizer fails the test that raised it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORVANA_TSAN_BUILD_DIR:-build-tsan}"

bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
targets=$(cmake --build "$BUILD_DIR" --target help | sed -nE 's/^([a-z_]*(sync|forms)_[a-z_]*_test|e2e_[a-z_]*_test|OrvanaIF|OrvanaRK|orvana-standin|orvana_empty_db): .*/\1/p')
# shellcheck disable=SC2086
cmake --build "$BUILD_DIR" -j "$(nproc)" --target $targets

# A report fails the test; the process's own exit code says so.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
ROOT=$(pwd)
cd "$BUILD_DIR"
status=0
# The request worker, the PDF helper threads, the log and the window's
# queue, with real HTTP and real files, and a window without Qt.
for test in bin/sync_*_test bin/forms_*_test; do
  "$test" --gtest_brief=1 || { echo "tsan: $test failed" >&2; status=1; }
done
# The end-to-end tests run the real program, whose Qt is not instrumented:
# Qt's own threads then look racy, and the only way to quiet that is to
# suppress by library, which also hides anything that has a Qt frame on its
# stack (every window-thread stack does). So they run only when asked,
# ORVANA_TSAN_E2E=1, and a clean run there says less than the one above.
if [ "${ORVANA_TSAN_E2E:-0}" = "1" ]; then
  export TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$ROOT/scripts/tsan-qt.supp"
  ctest --output-on-failure -L e2e -E '^(DebianPackage|Install)\.' "$@" || status=1
fi
exit $status
