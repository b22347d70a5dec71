#!/usr/bin/env bash
# Builds the sync, forms and e2e tests with ThreadSanitizer and runs them.
# Not part of the test command (a full instrumented build does not fit its
# time budget): run it after touching anything that two threads share, the
# request worker and what it posts to the window above all.
#
#   scripts/tsan.sh [extra ctest arguments]
#
# Builds into build-tsan/ (ORVANA_TSAN_BUILD_DIR moves it). Exit status is
# ctest's: any report of ThreadSanitizer fails the test that raised it.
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
cd "$BUILD_DIR"
ctest --output-on-failure -R '^(sync_|forms_)|' -L e2e "$@" || exit $?
