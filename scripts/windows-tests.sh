#!/usr/bin/env bash
# Cross-builds the whole program for Windows (MinGW-w64), OrvanaIF.exe with
# its native window included, and runs the Windows tests under Wine in a
# throw-away prefix with a real X display (Xvfb), against the stand-in
# service running natively on loopback. A failing test fails the run; a
# machine where Wine cannot start at all skips the Wine part with a message
# (the cross-build itself is still required to succeed).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
LINUX_BUILD="${ORVANA_BUILD_DIR:-build}"
WIN_BUILD="${ORVANA_WINDOWS_BUILD_DIR:-build-windows}"
JOBS="${ORVANA_JOBS:-2}"
started=$(date +%s)
say() { echo "windows-tests: $*"; }

# --- the native helpers: stand-in service, Linux export sample, template DB
if [ ! -f "$LINUX_BUILD/build.ninja" ]; then
  cmake -S . -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$LINUX_BUILD" --target orvana-standin orvana_export_sample orvana_make_empty_db -j "$JOBS" >/dev/null
HOST_BIN="$ROOT/$LINUX_BUILD/bin"
case "$LINUX_BUILD" in /*) HOST_BIN="$LINUX_BUILD/bin" ;; esac

# --- the cross-build: the toolchain file and otherwise default options
cmake -S . -B "$WIN_BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANA_HOST_MAKE_EMPTY_DB="$HOST_BIN/orvana_make_empty_db" >/dev/null
cmake --build "$WIN_BUILD" --target orvana_windows_test_programs OrvanaIF OrvanaRK orvana_empty_db -j "$JOBS"
# The setup program (makensis from Debian's nsis) and the configuration tool
# its test uses.
SETUP_TEST=1
if command -v makensis >/dev/null; then
  cmake --build "$WIN_BUILD" --target orvana_setup orvana-demo-setup -j "$JOBS"
else
  say "no makensis (Debian package nsis): the setup program is not built and not tested"
  SETUP_TEST=0
fi
# The Windows Installer package (wixl and msibuild from Debian's wixl and
# msitools) and the rights reader its test uses.
MSI_TEST=1
if command -v wixl >/dev/null && command -v msibuild >/dev/null && command -v msiinfo >/dev/null; then
  cmake --build "$WIN_BUILD" --target orvana_msi orvana-folder-rights orvana-demo-setup -j "$JOBS"
else
  say "no wixl/msitools (Debian packages wixl, msitools): the Windows Installer package is not built and not tested"
  MSI_TEST=0
fi
# Signing: a throw-away certificate signs copies of the shipped files.
SIGN_TEST=1
if ! command -v osslsigncode >/dev/null; then
  say "no osslsigncode (Debian package osslsigncode): signing is not tested"
  SIGN_TEST=0
fi
built=$(date +%s)
say "cross-build done in $((built - started)) s"
# Needs no Wine: runs even where Wine cannot start.
sign_status=0
if [ "$SIGN_TEST" = "1" ]; then
  bash scripts/windows-signing-test.sh "$WIN_BUILD" || sign_status=$?
fi

# --- Wine
WINE=""
for w in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  if [ -n "$w" ] && [ -x "$w" ]; then WINE="$w"; break; fi
done
if [ -z "$WINE" ]; then
  say "SKIPPED the Wine run: no wine64 on this machine (the cross-build passed)"
  exit "$sign_status"
fi

WORK=$(mktemp -d /tmp/orvana-wine.XXXXXX)
BASE=$(mktemp -d /tmp/ovxXXXXXX)   # the Linux export base; the Windows side uses C:\t\<same name>
STANDIN_PID=""
XVFB_PID=""
PROXY_PIDS=()
TLS_PIDS=()
export WINEPREFIX="$WORK/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
cleanup() {
  [ -n "$STANDIN_PID" ] && kill "$STANDIN_PID" 2>/dev/null || true
  [ -d "$WINEPREFIX" ] && "$(dirname "$WINE")/wineserver" -k 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  for pid in "${PROXY_PIDS[@]}" "${TLS_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK" "$BASE"
}
trap cleanup EXIT

# --- a real X display for the window tests: Xvfb on the first free display
# number, which it reports itself (-displayfd), so parallel runs never clash.
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  if [ -s "$WORK/display" ]; then
    export DISPLAY=":$(head -1 "$WORK/display")"
    say "Xvfb on $DISPLAY"
  else
    say "Xvfb did not start; the window tests will fail:"; cat "$WORK/xvfb.log"
  fi
else
  say "no Xvfb on this machine (scripts/install-deps.sh installs it); the window tests will fail"
fi

if ! timeout 300 "$WINE" wineboot --init >"$WORK/wineboot.log" 2>&1 ||
   ! timeout 60 "$WINE" cmd /c echo ok >"$WORK/probe.log" 2>&1; then
  say "SKIPPED the Wine run: Wine cannot start here:"
  sed 's/^/  /' "$WORK/wineboot.log" "$WORK/probe.log" 2>/dev/null | tail -20
  exit "$sign_status"
fi

# One wineserver for the whole run: left to itself it exits a few seconds
# after each test program, and a program starting just then loses its
# connection ("wine client error ... Connection reset by peer").
"$(dirname "$WINE")/wineserver" -p 2>/dev/null || true

# --- the stand-in service, natively on an ephemeral loopback port
"$HOST_BIN/orvana-standin" --port-file "$WORK/port" >"$WORK/standin.log" 2>&1 &
STANDIN_PID=$!
for _ in $(seq 1 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
if [ ! -s "$WORK/port" ]; then
  say "the stand-in service did not start:"; cat "$WORK/standin.log"; exit 1
fi

# --- the Linux build's INI file and shortcut of the example recording
"$HOST_BIN/orvana_export_sample" "$BASE" "$WORK/reference"

winpath() { echo "Z:$1" | tr '/' '\\'; }
export ORVANA_DISPOSABLE_PROFILE=1
export ORVANA_STANDIN_URL="http://127.0.0.1:$(cat "$WORK/port")"
export ORVANA_EXPORT_REFERENCE="$(winpath "$WORK/reference")"

# --- data folders whose Norvadex, Kuvo or OrvanaIF is a symbolic link to
# one empty folder, for the tests that the setup DLL and the program refuse
# them. Made here: Wine 8 can make neither a junction nor a symbolic link.
LINKED="$WORK/linked"
mkdir -p "$LINKED/elsewhere" "$LINKED/top" "$LINKED/kuvo/Norvadex" "$LINKED/data/Norvadex/Kuvo"
ln -s "$LINKED/elsewhere" "$LINKED/top/Norvadex"
ln -s "$LINKED/elsewhere" "$LINKED/kuvo/Norvadex/Kuvo"
ln -s "$LINKED/elsewhere" "$LINKED/data/Norvadex/Kuvo/OrvanaIF"
export ORVANA_LINK_TARGET="$(winpath "$LINKED/elsewhere")"
export ORVANA_LINKED_BASES="$(winpath "$LINKED/top");$(winpath "$LINKED/kuvo");$(winpath "$LINKED/data")"

# --- real proxies on loopback (tinyproxy) for the tests of the user's proxy
# settings: one open, one that asks for a Basic login. A port already taken
# makes tinyproxy exit, and another is tried. Wine's WinHTTP does not read
# the user's automatic proxy, so the tests set a fixed one.
start_tinyproxy() {  # name, extra configuration lines; sets PROXY_PORT
  local name=$1 extra=$2 port pid
  PROXY_PORT=""
  for _ in 1 2 3 4 5; do
    port=$(( 20000 + RANDOM % 40000 ))
    rm -f "$WORK/$name.log"
    printf 'Port %s\nListen 127.0.0.1\nTimeout 60\nLogFile "%s"\nLogLevel Info\nMaxClients 20\nAllow 127.0.0.1\n%b' \
      "$port" "$WORK/$name.log" "$extra" >"$WORK/$name.conf"
    tinyproxy -d -c "$WORK/$name.conf" >"$WORK/$name.out" 2>&1 &
    pid=$!
    for _ in $(seq 1 50); do
      grep -q "Accepting connections" "$WORK/$name.log" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if grep -q "Accepting connections" "$WORK/$name.log" 2>/dev/null; then
      PROXY_PIDS+=("$pid")
      PROXY_PORT=$port
      return 0
    fi
    kill "$pid" 2>/dev/null || true
  done
  return 1
}
if command -v tinyproxy >/dev/null; then
  if start_tinyproxy tinyproxy ""; then
    export ORVANA_PROXY="127.0.0.1:$PROXY_PORT" ORVANA_PROXY_LOG="$(winpath "$WORK/tinyproxy.log")"
    say "tinyproxy on $ORVANA_PROXY"
  fi
  if start_tinyproxy tinyproxy-login "BasicAuth orvana-proxy Px-2fk9q\nConnectPort $(cat "$WORK/port")\n"; then
    export ORVANA_LOGIN_PROXY="127.0.0.1:$PROXY_PORT" ORVANA_LOGIN_PROXY_USER=orvana-proxy
    export ORVANA_LOGIN_PROXY_PASSWORD=Px-2fk9q ORVANA_LOGIN_PROXY_LOG="$(winpath "$WORK/tinyproxy-login.log")"
    say "tinyproxy asking for a Basic login on $ORVANA_LOGIN_PROXY"
  fi
fi
[ -n "${ORVANA_PROXY:-}" ] || say "no tinyproxy: the proxy tests are skipped"

# --- certificates for the tests that name why a certificate was refused: a
# throw-away CA and leaves made here with openssl (expired, for another
# host, from a second CA), each served by a stand-in over HTTPS.
TLS="$WORK/tls"
make_tls() {
  mkdir -p "$TLS/ca/newcerts" && : >"$TLS/ca/index.txt" && echo 1000 >"$TLS/ca/serial"
  cat >"$TLS/ca.cnf" <<CNF
[ca]
default_ca = test_ca
[test_ca]
dir = $TLS/ca
database = \$dir/index.txt
new_certs_dir = \$dir/newcerts
serial = \$dir/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = copy
[any]
commonName = supplied
[leaf]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
CNF
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$TLS/ca.key" -out "$TLS/ca.pem" -days 2 \
    -subj "/CN=OrvanaIF throw-away test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$TLS/other-ca.key" -out "$TLS/other-ca.pem" -days 2 \
    -subj "/CN=OrvanaIF untrusted test CA" -addext "basicConstraints=critical,CA:TRUE"
  leaf() {  # name, subjectAltName, start, end, CA
    openssl req -newkey rsa:2048 -nodes -keyout "$TLS/$1.key" -out "$TLS/$1.csr" -subj "/CN=$1" \
      -addext "subjectAltName=$2"
    openssl ca -batch -config "$TLS/ca.cnf" -extensions leaf -cert "$TLS/$5.pem" -keyfile "$TLS/$5.key" \
      -startdate "$3" -enddate "$4" -in "$TLS/$1.csr" -out "$TLS/$1.pem" -notext
  }
  local now later
  now=$(date -u -d '-1 day' +%Y%m%d%H%M%SZ) later=$(date -u -d '+2 days' +%Y%m%d%H%M%SZ)
  # The tests ask for "localhost": Wine's name check knows no IP address entries.
  leaf expired "DNS:localhost,IP:127.0.0.1" 20200101000000Z 20200201000000Z ca
  leaf wronghost "DNS:service.example" "$now" "$later" ca
  leaf untrusted "DNS:localhost,IP:127.0.0.1" "$now" "$later" other-ca
}
if make_tls >"$WORK/tls.log" 2>&1; then
  for kind in expired wronghost untrusted; do
    "$HOST_BIN/orvana-standin" --cert "$TLS/$kind.pem" --key "$TLS/$kind.key" --port-file "$WORK/$kind.port" \
      >"$WORK/standin-$kind.log" 2>&1 &
    TLS_PIDS+=("$!")
  done
  for kind in expired wronghost untrusted; do
    for _ in $(seq 1 100); do [ -s "$WORK/$kind.port" ] && break; sleep 0.1; done
    [ -s "$WORK/$kind.port" ] && export "ORVANA_TLS_$(echo "$kind" | tr a-z A-Z)_URL=https://localhost:$(cat "$WORK/$kind.port")"
  done
  export ORVANA_TLS_CA="$(winpath "$TLS/ca.pem")"
else
  say "the test certificates could not be made; the certificate tests fail:"; tail -5 "$WORK/tls.log"
fi
# The window tests put their screenshots here (copied to docs/screenshots by hand).
SHOTS="$ROOT/$WIN_BUILD/screenshots"
case "$WIN_BUILD" in /*) SHOTS="$WIN_BUILD/screenshots" ;; esac
mkdir -p "$SHOTS"
export ORVANA_SCREENSHOT_DIR="$(winpath "$SHOTS")"

status=0
# Under an emulator a program can still fail to start for reasons of the
# emulator's own; a second try tells that apart from a failing test.
# For a developer's shorter run: ORVANA_WINDOWS_CTEST_ARGS narrows the Wine
# tests (e.g. "-R SharedDataFolderWin"), ORVANA_WINDOWS_PARTS picks what runs
# after them ("all", the default, or any of "trace dpi setup msi").
PARTS="${ORVANA_WINDOWS_PARTS:-all}"
part() { [ "$PARTS" = "all" ] || [[ " $PARTS " == *" $1 "* ]]; }
# shellcheck disable=SC2086
ctest --test-dir "$WIN_BUILD" -L windows ${ORVANA_WINDOWS_CTEST_ARGS:-} --output-on-failure --repeat until-pass:2 ||
  status=$?
if part trace; then
# The Application event log: Wine keeps none to read back, but traces every
# ReportEventW with its type and id (and the stub of RegisterApplicationRestart)
# on the stderr OrvanaIF.exe inherits from the test program; the tests read
# that file.
say "the event log entries of OrvanaIF.exe, from Wine's trace:"
EVENT_TRACE="$WORK/eventlog-trace.txt"
(cd "$WIN_BUILD/bin" && ORVANA_EVENT_TRACE="$(winpath "$EVENT_TRACE")" "$WINE" orvana_window_tests.exe \
  --gtest_filter='OrvanaIfExe.StateChangesReachTheEventLogWithTheirIds:OrvanaIfExe.AKilledRunsSuccessor*:OrvanaIfExe.AHeldWindowThread*' \
  2>"$EVENT_TRACE") || status=$?
fi
# The window once more at 144 DPI: Wine reads LogPixels when a program
# starts, so a second start of the window tests sees the larger DPI (layout,
# column widths and the screenshots at that DPI), then 96 comes back.
set_dpi() {
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$WINE" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
if part dpi; then
set_dpi 144
say "the window tests at 144 DPI:"
(cd "$WIN_BUILD/bin" && "$WINE" orvana_window_tests.exe \
  --gtest_filter='MainWindowWin.Columns*:MainWindowWin.CommonControls*:MainWindowWin.DiagnosticsDialog*:MainWindowWin.Label*:MainWindowWin.Grown*:MainWindowWin.TheWindowFits*:MainWindowWin.EnterPresses*') ||
  status=$?
# At 192 DPI the natural window (a whole page of grid rows) is taller than
# the 1280x1024 screen: it must still fit, and its pages still be whole.
set_dpi 192
say "the window tests at 192 DPI:"
(cd "$WIN_BUILD/bin" && "$WINE" orvana_window_tests.exe \
  --gtest_filter='MainWindowWin.TheWindowFits*:MainWindowWin.DiagnosticsDialog*') ||
  status=$?
set_dpi 96
fi
if [ "$SETUP_TEST" = "1" ] && part setup; then
  WINE="$WINE" bash scripts/windows-setup-test.sh "$WIN_BUILD" || status=$?
fi
if [ "$MSI_TEST" = "1" ] && part msi; then
  WINE="$WINE" bash scripts/windows-msi-test.sh "$WIN_BUILD" || status=$?
fi
# Figures, not tests: ORVANA_WINDOW_FIGURES=1 measures OrvanaIF.exe (start to
# tray icon, working set after the first export) once the tests are done.
if [ "${ORVANA_WINDOW_FIGURES:-0}" = "1" ]; then
  say "figures of OrvanaIF.exe under Wine:"
  (cd "$WIN_BUILD/bin" && "$WINE" orvana_window_tests.exe --figures) || say "the measurement failed"
fi
say "Wine run took $(( $(date +%s) - built )) s; whole Windows part $(( $(date +%s) - started )) s"
[ "$status" -ne 0 ] || status=$sign_status
exit $status
