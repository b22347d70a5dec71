#!/usr/bin/env bash
# Runs OrvanaIF against the bundled stand-in of the cloud service.
#
# Installs the packages it needs, builds into build/, starts the stand-in on
# loopback over HTTPS with its own certificate and a few days of recordings,
# writes an isolated configuration under ./demo/ (home, XDG folders and the
# registry files all live there) and starts OrvanaIF with it.
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) the tray icon appears; the
# program runs until "Close" in its tray menu. Without one it runs offscreen
# through its first automatic request and ends by itself.
#
# Running it again reuses ./demo/: recordings already stored are not exported
# twice. Remove ./demo/ to start from nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

say() { printf '%s\n' "$*"; }
die() { printf 'demo: %s\n' "$*" >&2; exit 1; }

# --- packages and build -----------------------------------------------------
# The cross-build and Windows test packages are not needed to run the demo.
ORVANA_WINDOWS_TESTS=0 bash scripts/install-deps.sh

BUILD_DIR="${ORVANA_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" \
  --target OrvanaIF OrvanaRK orvana_empty_db orvana-standin orvana-demo-setup
BIN="$ROOT/$BUILD_DIR/bin"
for f in OrvanaIF OrvanaRK empty.db orvana-standin orvana-demo-setup; do
  [ -e "$BIN/$f" ] || die "the build did not produce $BIN/$f"
done

# --- the isolated demo environment ------------------------------------------
DEMO="$ROOT/demo"
REAL_HOME="${HOME:-}"
REAL_RUNTIME="${XDG_RUNTIME_DIR:-}"
mkdir -p "$DEMO"/{home,config,data,cache,state,xdg,registry,records,links}
mkdir -p -m 0700 "$DEMO/runtime"
chmod 0700 "$DEMO/runtime"

# A display keeps working when HOME moves: X needs its cookie file, Wayland
# its socket in the real runtime folder.
if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -n "$REAL_HOME" ] && [ -f "$REAL_HOME/.Xauthority" ]; then
  export XAUTHORITY="$REAL_HOME/.Xauthority"
fi
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] && [ -n "$REAL_RUNTIME" ]; then
  export WAYLAND_DISPLAY="$REAL_RUNTIME/$WAYLAND_DISPLAY"
fi

export HOME="$DEMO/home"
export XDG_CONFIG_HOME="$DEMO/config"
export XDG_DATA_HOME="$DEMO/data"
export XDG_CACHE_HOME="$DEMO/cache"
export XDG_STATE_HOME="$DEMO/state"
export XDG_CONFIG_DIRS="$DEMO/xdg"
export XDG_RUNTIME_DIR="$DEMO/runtime"
export ORVANA_REGISTRY_DIR="$DEMO/registry"

DATA_FOLDER="$XDG_DATA_HOME/Norvadex/Kuvo/OrvanaIF"
DB_FILE="$DATA_FOLDER/data.db"
LOG_FILE="$DATA_FOLDER/Log.txt"
PDF_FOLDER="$DEMO/records/Orvana/PDF"
LINK_FOLDER="$DEMO/links"

count_rows() {
  if [ -f "$DB_FILE" ]; then
    sqlite3 -readonly "$DB_FILE" 'SELECT COUNT(*) FROM trecords;' 2>/dev/null || echo 0
  else
    echo 0
  fi
}

# --- the stand-in service ---------------------------------------------------
STANDIN_OUT="$DEMO/standin.out"
PORT_FILE="$DEMO/standin.port"
rm -f "$PORT_FILE"
FIRST_DAY="$(date -u -d '3 days ago' +%Y-%m-%d)"
"$BIN/orvana-standin" --https --recordings 24 --days 4 --first-day "$FIRST_DAY" --seed 7 \
  --port-file "$PORT_FILE" >"$STANDIN_OUT" 2>&1 &
STANDIN_PID=$!

stop_standin() {
  if [ -n "${STANDIN_PID:-}" ] && kill -0 "$STANDIN_PID" 2>/dev/null; then
    kill -TERM "$STANDIN_PID" 2>/dev/null || true
    wait "$STANDIN_PID" 2>/dev/null || true
  fi
  STANDIN_PID=""
}
trap stop_standin EXIT
trap 'exit 130' INT TERM

for _ in $(seq 1 100); do
  [ -s "$PORT_FILE" ] && grep -q 'ORVANA_CA_FILE=' "$STANDIN_OUT" && break
  kill -0 "$STANDIN_PID" 2>/dev/null || { cat "$STANDIN_OUT" >&2; die "the stand-in service did not start"; }
  sleep 0.1
done
[ -s "$PORT_FILE" ] || die "the stand-in service did not report its port"
PORT="$(head -n 1 "$PORT_FILE")"
BASE_URL="https://127.0.0.1:$PORT"
ORVANA_CA_FILE="$(sed -n 's/.*ORVANA_CA_FILE=//p' "$STANDIN_OUT" | head -n 1)"
[ -f "$ORVANA_CA_FILE" ] || die "the stand-in service did not name its certificate"
export ORVANA_CA_FILE
say "Stand-in service: $BASE_URL (HTTPS, certificate $ORVANA_CA_FILE)"

# --- configuration, through the program's own registry layer and scrambler ---
ORVANA_DEMO_USER=demo ORVANA_DEMO_PASSWORD=demo "$BIN/orvana-demo-setup" \
  --records-folder "$DEMO/records" --link-folder "$LINK_FOLDER" --base-url "$BASE_URL" \
  --api-key demo-api-key --interval 10 --ini 1 --lnk 1
say "Configuration:    $ORVANA_REGISTRY_DIR (request every 10 s)"

# --- OrvanaIF ---------------------------------------------------------------
ROWS_BEFORE="$(count_rows)"
set +e
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  say "Starting OrvanaIF with its tray icon; choose \"Show\" in the tray menu for the window"
  say "and \"Close\" to end it."
  "$BIN/OrvanaIF"
else
  say "No display: OrvanaIF runs offscreen through its first automatic request (about 10 s)."
  QT_QPA_PLATFORM=offscreen ORVANA_EXIT_AFTER_REQUESTS=1 timeout --signal=TERM 300 "$BIN/OrvanaIF"
fi
STATUS=$?
set -e
stop_standin
ROWS_AFTER="$(count_rows)"

say ""
say "OrvanaIF ended with status $STATUS."
say "  PDF files:       $PDF_FOLDER ($(find "$PDF_FOLDER" -maxdepth 1 -name '*.pdf' 2>/dev/null | wc -l) files)"
say "  INI files:       $LINK_FOLDER ($(find "$LINK_FOLDER" -maxdepth 1 -name '*.ini' 2>/dev/null | wc -l) files)"
say "  Shortcuts:       $LINK_FOLDER ($(find "$LINK_FOLDER" -maxdepth 1 -name '*.lnk' 2>/dev/null | wc -l) files)"
say "  Database:        $DB_FILE ($ROWS_AFTER recordings stored)"
say "  Log:             $LOG_FILE"
say "  Registry files:  $ORVANA_REGISTRY_DIR"
say "Recordings exported by this run: $((ROWS_AFTER - ROWS_BEFORE))"
exit "$STATUS"
