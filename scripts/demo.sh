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
#
# --windows runs the Windows program, OrvanaIF.exe cross-built with MinGW,
# under Wine against the same stand-in (plain HTTP on loopback: WinHTTP under
# Wine would not trust the stand-in's own certificate). Its Wine prefix is
# ./demo/wine; without a display it runs on a private Xvfb through its first
# automatic request.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

say() { printf '%s\n' "$*"; }
die() { printf 'demo: %s\n' "$*" >&2; exit 1; }

run_windows() {
  bash scripts/install-deps.sh
  local build="${ORVANA_BUILD_DIR:-build}" winbuild="${ORVANA_WINDOWS_BUILD_DIR:-build-windows}"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target orvana-standin orvana_make_empty_db
  cmake -S . -B "$winbuild" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANA_HOST_MAKE_EMPTY_DB="$ROOT/$build/bin/orvana_make_empty_db" >/dev/null
  cmake --build "$winbuild" -j "$(nproc)" --target OrvanaIF OrvanaRK orvana_empty_db orvana-demo-setup
  local bin="$ROOT/$winbuild/bin"
  for f in OrvanaIF.exe OrvanaRK.exe empty.db orvana-demo-setup.exe; do
    [ -e "$bin/$f" ] || die "the cross-build did not produce $bin/$f"
  done
  local wine=""
  for w in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$w" ] && [ -x "$w" ]; then wine="$w"; break; fi
  done
  [ -n "$wine" ] || die "no wine64 on this machine (scripts/install-deps.sh installs it)"
  wineserver="$(dirname "$wine")/wineserver"

  # Globals, not locals: the exit trap that cleans up runs after this function returns.
  local demo="$ROOT/demo"
  work="$(mktemp -d /tmp/orvana-demo-win.XXXXXX)"
  mkdir -p "$demo/windows/records" "$demo/windows/links"
  export WINEPREFIX="$demo/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  standin_pid="" xvfb_pid="" headless=0
  cleanup_windows() {
    [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null || true
    "$wineserver" -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
  }
  trap cleanup_windows EXIT
  trap 'exit 130' INT TERM

  if [ -z "${DISPLAY:-}" ]; then
    command -v Xvfb >/dev/null || die "no display and no Xvfb (scripts/install-deps.sh installs it)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || die "Xvfb did not start"
    export DISPLAY=":$(head -1 "$work/display")"
    headless=1
    say "No display: Xvfb on $DISPLAY; OrvanaIF.exe runs through its first automatic request."
  fi
  say "Wine prefix:      $WINEPREFIX"
  timeout 300 "$wine" wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; die "Wine cannot start here"; }

  local first_day; first_day="$(date -u -d '3 days ago' +%Y-%m-%d)"
  "$ROOT/$build/bin/orvana-standin" --recordings 24 --days 4 --first-day "$first_day" --seed 7 \
    --port-file "$work/port" >"$work/standin.out" 2>&1 &
  standin_pid=$!
  for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { cat "$work/standin.out" >&2; die "the stand-in service did not start"; }
  local url="http://127.0.0.1:$(head -n 1 "$work/port")"
  say "Stand-in service: $url (plain HTTP on loopback)"

  winpath() { echo "Z:$1" | tr '/' '\\'; }
  ORVANA_DEMO_USER=demo ORVANA_DEMO_PASSWORD=demo "$wine" "$bin/orvana-demo-setup.exe" \
    --records-folder "$(winpath "$demo/windows/records")" --link-folder "$(winpath "$demo/windows/links")" --base-url "$url" \
    --api-key demo-api-key --interval 10 --ini 1 --lnk 1
  local data="$WINEPREFIX/drive_c/ProgramData/Norvadex/Kuvo/OrvanaIF" pdfs="$demo/windows/records/Orvana/PDF"
  # The PDF folder appears with the program's first export; until then there are none.
  count_pdfs() { { find "$pdfs" -maxdepth 1 -name '*.pdf' 2>/dev/null || true; } | wc -l; }
  local before; before="$(count_pdfs)"

  set +e
  if [ "$headless" = 1 ]; then
    "$wine" "$bin/OrvanaIF.exe" &
    local program=$! last=-1 steady=0 now
    # Ends once the PDF count has stood still for a while after the first
    # request (or after two minutes).
    for _ in $(seq 1 120); do
      sleep 1
      now="$(count_pdfs)"
      if [ "$now" -gt "$before" ] && [ "$now" = "$last" ]; then steady=$((steady + 1)); else steady=0; fi
      last="$now"
      [ "$steady" -ge 5 ] && break
    done
    "$wineserver" -k 2>/dev/null
    wait "$program" 2>/dev/null
  else
    say "Starting OrvanaIF.exe with its tray icon (Wine's system tray); choose \"Show\" in its menu for the"
    say "window and \"Close\" to end it."
    "$wine" "$bin/OrvanaIF.exe"
  fi
  set -e
  say ""
  say "  PDF files:       $pdfs ($(count_pdfs) files)"
  say "  INI files:       $demo/windows/links ($(find "$demo/windows/links" -maxdepth 1 -name '*.ini' | wc -l) files)"
  say "  Shortcuts:       $demo/windows/links ($(find "$demo/windows/links" -maxdepth 1 -name '*.lnk' | wc -l) files)"
  say "  Database, log:   $data"
  say "Recordings exported by this run: $(( $(count_pdfs) - before ))"
}

if [ "${1:-}" = "--windows" ]; then
  run_windows
  exit 0
fi
[ $# -eq 0 ] || die "usage: scripts/demo.sh [--windows]"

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
