#!/usr/bin/env bash
# A measurement, not a test: the Linux program's resident memory once its
# first automatic request has exported the stand-in's recordings and it
# idles. (The Windows figures: ORVANA_WINDOW_FIGURES=1 scripts/windows-tests.sh.)
# Runs offscreen in a throw-away environment against the stand-in on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${ORVANA_BUILD_DIR:-build}"
cmake --build "$BUILD" --target OrvanaIF orvana-standin orvana-demo-setup orvana_empty_db >/dev/null
BIN="$PWD/$BUILD/bin"
case "$BUILD" in /*) BIN="$BUILD/bin" ;; esac
WORK=$(mktemp -d /tmp/orvana-figures.XXXXXX)
STANDIN=""; APP=""
cleanup() {
  [ -n "$APP" ] && kill "$APP" 2>/dev/null || true
  [ -n "$STANDIN" ] && kill "$STANDIN" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK"/{home,config,data,runtime,registry,records,links}
chmod 0700 "$WORK/runtime"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" \
  XDG_RUNTIME_DIR="$WORK/runtime" ORVANA_REGISTRY_DIR="$WORK/registry" QT_QPA_PLATFORM=offscreen
"$BIN/orvana-standin" --port-file "$WORK/port" >"$WORK/standin.log" 2>&1 &
STANDIN=$!
for _ in $(seq 1 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
ORVANA_DEMO_USER=demo ORVANA_DEMO_PASSWORD=demo "$BIN/orvana-demo-setup" --records-folder "$WORK/records" \
  --link-folder "$WORK/links" --base-url "http://127.0.0.1:$(cat "$WORK/port")" --api-key demo-api-key \
  --interval 1 >/dev/null
start=$(date +%s%N)
"$BIN/OrvanaIF" >"$WORK/app.log" 2>&1 &
APP=$!
for _ in $(seq 1 600); do
  ls "$WORK/records/Orvana/PDF/"*.pdf >/dev/null 2>&1 && break
  sleep 0.1
done
exported=$(( ($(date +%s%N) - start) / 1000000 ))
sleep 5  # idle after the first export
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$APP/status")
echo "Linux OrvanaIF (offscreen): first export after ${exported} ms; resident memory after the first export, idle: ${rss} KiB"
kill -TERM "$APP"; wait "$APP" 2>/dev/null || true; APP=""
