#!/usr/bin/env bash
# The Windows Installer package as IT rolls it out, under Wine: the package
# tables (msiinfo), a silent install with every feature and a records
# folder, the installed program configured through the registry and
# exporting the stand-in's recordings, the silent uninstall; then an earlier
# version without a records folder, the current package over it while the
# program runs, the earlier package over the current one refused, and the
# silent uninstall while the program runs.
# Called by scripts/windows-tests.sh inside its throw-away prefix, with WINE,
# WINEPREFIX and ORVANA_STANDIN_URL set and one persistent wineserver.
# Usage: windows-msi-test.sh <windows build folder>
set -euo pipefail
WIN_BUILD=$1
: "${WINE:?}" "${WINEPREFIX:?}" "${ORVANA_STANDIN_URL:?}"
say() { echo "msi-test: $*"; }
# shellcheck source=windows-install-checks.sh
. "$(dirname "$0")/windows-install-checks.sh"
ROOT=$(cd "$(dirname "$0")/.." && pwd)

packages=("$WIN_BUILD"/OrvanaIF-*-x64.msi)
MSI=${packages[0]}
[ -f "$MSI" ] || { fail "no Windows Installer package in $WIN_BUILD"; exit 1; }
VERSION=$(basename "$MSI" | sed 's/^OrvanaIF-\(.*\)-x64\.msi$/\1/')
C="$WINEPREFIX/drive_c"
PF="$C/Program Files/OrvanaIF"
DATA="$C/ProgramData/Norvadex/Kuvo/OrvanaIF"
START_MENU="$C/ProgramData/Microsoft/Windows/Start Menu/Programs/OrvanaIF.lnk"
UNINSTALL_ROOT='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
RUN_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
FILESYSTEM_KEY='HKLM\Software\Norvadex\Kuvo\FileSystem'
EVENTLOG_KEY='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\OrvanaIF'
DUMPS_KEY='HKLM\SOFTWARE\Microsoft\Windows\Windows Error Reporting\LocalDumps\OrvanaIF.exe'
SETTINGS='HKCU\Software\VB and VBA Program Settings\OrvanaIF\Settings'
EXPORT="$C/t/msi"            # C:\t\msi on the Windows side
RECORDINGS=12                # what the stand-in hands out by default
RUN_VALUE='"C:\Program Files\OrvanaIF\OrvanaIF.exe"'
STAGE="$WIN_BUILD/packaging/windows/stage"

SCRATCH=$(mktemp -d /tmp/orvana-msi-test.XXXXXX)
PROGRAM_PID=""
finish() {
  [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap finish EXIT
winpath() { echo "Z:$1" | tr '/' '\\'; }

# An earlier version to update from: the same .wxs and files, an older
# version number.
EARLIER_VERSION=1.0.1
[ "$EARLIER_VERSION" != "$VERSION" ] || EARLIER_VERSION=0.9.9
EARLIER="$SCRATCH/OrvanaIF-$EARLIER_VERSION-x64.msi"
cmake -DVERSION=$EARLIER_VERSION -DSTAGE="$STAGE" -DACTIONS_DLL="$WIN_BUILD/packaging/windows/OrvanaMsiActions.dll" \
  -DICON="$ROOT/ui/win32/orvana.ico" -DOUTPUT="$EARLIER" -P "$ROOT/packaging/windows/build_msi.cmake" \
  >"$SCRATCH/build.txt" 2>&1 || { cat "$SCRATCH/build.txt"; fail "the earlier version's package could not be built"; exit 1; }

# --- the package tables of two builds
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v n="$2" '$1 == n { print $2 }'; }
CODE=$(property "$MSI" ProductCode)
EARLIER_CODE=$(property "$EARLIER" ProductCode)
check "the same UpgradeCode in both builds" [ "$(property "$MSI" UpgradeCode)" = "$(property "$EARLIER" UpgradeCode)" ]
check "different ProductCodes ($EARLIER_CODE, $CODE)" [ -n "$CODE" -a "$CODE" != "$EARLIER_CODE" ]
check "ALLUSERS = 1 (per machine)" [ "$(property "$MSI" ALLUSERS)" = "1" ]
check "ProductVersion $VERSION" [ "$(property "$MSI" ProductVersion)" = "$VERSION" ]
check "summary: 64-bit package" bash -c "msiinfo suminfo '$MSI' | grep -q '^Template: x64;'"

msiexec() {  # msiexec <log name> <arguments...>: the exit status of msiexec
  local log="$SCRATCH/$1.log"; shift
  local status=0
  "$WINE" msiexec "$@" /l*v "$(winpath "$log")" >/dev/null 2>&1 || status=$?
  echo "$status"
}
# An msiexec status of 0, or the installer log's errors shown.
succeeded() { [ "$1" -eq 0 ] || { show_log "$2"; return 1; }; }
show_log() { [ -f "$SCRATCH/$1.log" ] && tr -d '\r' <"$SCRATCH/$1.log" | grep -aiE 'error|fail|return value 3' | tail -15 | sed 's/^/    /' || true; }
# A property as the installation resolved it, from its log.
logged_property() { tr -d '\r' <"$SCRATCH/$1.log" | sed -n "s/^Property(S): $2 = \(.*\)$/\1/p" | tail -1; }
installed_files() { [ "$(cd "$PF" 2>/dev/null && ls | sort | tr '\n' ' ')" = "OrvanaIF.exe OrvanaRK.exe empty.db " ] || { say "  program folder: $(ls "$PF" 2>/dev/null | tr '\n' ' ')"; return 1; }; }
same_as_built() { local f; for f in "$STAGE"/*; do cmp -s "$f" "$PF/$(basename "$f")" || { say "  differs: $f"; return 1; }; done; }
uninstall_key() { echo "$UNINSTALL_ROOT\\$1"; }
# The Uninstall entries whose DisplayName is OrvanaIF.
program_entries() {
  "$WINE" reg query "$UNINSTALL_ROOT" /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY_/ { key = $0 } /^    DisplayName    REG_SZ    OrvanaIF$/ { print key }'
}
exported() {
  [ "$(count "$EXPORT/records/Orvana/PDF" pdf)" -eq "$RECORDINGS" ] &&
  [ "$(count "$EXPORT/links" ini)" -eq "$RECORDINGS" ] && [ "$(count "$EXPORT/links" lnk)" -eq "$RECORDINGS" ] &&
  [ "$(rows)" -eq "$RECORDINGS" ]
}
exports_kept() {
  [ "$(count "$EXPORT/records/Orvana/PDF" pdf)" -eq "$RECORDINGS" ] && [ "$(count "$EXPORT/links" ini)" -eq "$RECORDINGS" ] &&
  [ "$(count "$EXPORT/links" lnk)" -eq "$RECORDINGS" ]
}
start_program() {
  local lines_before
  lines_before=$(wc -l 2>/dev/null <"$DATA/Log.txt" || echo 0)
  "$WINE" 'C:\Program Files\OrvanaIF\OrvanaIF.exe' >>"$SCRATCH/program-output.txt" 2>&1 &
  PROGRAM_PID=$!
  started() { [ "$(tr -d '\r' 2>/dev/null <"$DATA/Log.txt" | tail -n +"$((lines_before + 1))" | grep -c 'OrvanaIF Main-Starting procedure finished')" -ge 1 ]; }
  wait_for 60 started
}
running() { kill -0 "$PROGRAM_PID" 2>/dev/null; }
ended() { ! running; }
# The program was closed by the package: it is gone, and its log ends with
# the two closing lines of "Close".
closed_by_package() {
  wait_for 30 ended || return 1
  wait "$PROGRAM_PID" 2>/dev/null || true
  PROGRAM_PID=""
  [ "$(closing_lines "$DATA/Log.txt")" = "$CLOSED_BY_CLOSE" ] || { say "  log ends: $(closing_lines "$DATA/Log.txt")"; return 1; }
}
# The data folder as the package's routine leaves it (data_folder_rights.h):
# a protected DACL in which BUILTIN\Users may list the folder and add to it
# ("A;;0x1200af;;;BU", no DELETE) and modify what is inside (the
# inherit-only "A;OICIIO;0x1301bf;;;BU"). Wine keeps an ACL only where it
# can store it with the file (an extended attribute; Debian's Wine 8 never
# does); otherwise it reports one made from the Unix mode. There the check
# is that the folder exists and the custom action reported success.
data_folder_prepared() {
  local rights
  rights=$(cd "$WIN_BUILD/bin" && "$WINE" orvana-folder-rights.exe 'C:\ProgramData\Norvadex\Kuvo\OrvanaIF' 2>&1 | tr -d '\r')
  case "$rights" in "D:P"*"(A;;0x1200af;;;BU)"*"(A;OICIIO;0x1301bf;;;BU)"*) return 0 ;; esac
  if getfattr -n user.wine.sd "$DATA" >/dev/null 2>&1; then
    say "  rights: $rights"; return 1
  fi
  say "  NOTE: Wine keeps no ACL here and reports one from the Unix mode ($rights)"
  [ -d "$DATA" ] && [ ! -L "$DATA" ] || { say "  no data folder"; return 1; }
  grep -aqF 'PrepareDataFolder: Users may work in the data folder C:\ProgramData\Norvadex\Kuvo\OrvanaIF' "$SCRATCH/$1.log" ||
    { say "  the installer log has no success line of PrepareDataFolder"; return 1; }
}

# --- a clean machine as far as this program goes (the setup program's test
# ran before in this prefix)
rm -rf "$DATA" "$EXPORT" "$PF"
"$WINE" reg delete "$RUN_KEY" /v OrvanaIF /f >/dev/null 2>&1 || true
"$WINE" reg delete "$FILESYSTEM_KEY" /f >/dev/null 2>&1 || true
"$WINE" reg delete 'HKCU\Software\VB and VBA Program Settings\OrvanaIF' /f >/dev/null 2>&1 || true
mkdir -p "$EXPORT/records" "$EXPORT/links" "$EXPORT/elsewhere"

# --- 0. a records folder the companion would refuse stops the installation
# before anything changes
for bad in 'records' 'C:records' '\\?\C:\t\msi\records'; do
  status=$(msiexec refused /i "$(winpath "$MSI")" /qn ADDLOCAL=ALL "RECORDSFOLDER=$bad")
  refused_cleanly() {
    [ "$status" -ne 0 ] && [ ! -e "$PF" ] && key_absent "$(uninstall_key "$CODE")" &&
      value_absent "$FILESYSTEM_KEY" RecordsFolder && grep -aqF 'RECORDSFOLDER must be an absolute folder' "$SCRATCH/refused.log"
  }
  check "RECORDSFOLDER=$bad is refused (status $status) and nothing is installed" refused_cleanly
done

# --- 0b. a data folder that is a link (here OrvanaIF itself, pointing at a
# folder of the attacker's choice) stops the installation before anything
# changes: no program file, no entry, the link and what it points at as
# they were. Wine makes no junction; a symbolic link made on the Unix side
# is what it shows instead.
ELSEWHERE="$SCRATCH/elsewhere"
rm -rf "$DATA"
mkdir -p "$ELSEWHERE" "$C/ProgramData/Norvadex/Kuvo"
echo "not the program's" >"$ELSEWHERE/file.txt"
ln -s "$ELSEWHERE" "$DATA"
mode_before=$(stat -c %a "$ELSEWHERE")
status=$(msiexec linked /i "$(winpath "$MSI")" /qn ADDLOCAL=ALL)
refused_linked() {
  [ "$status" -ne 0 ] && [ ! -e "$PF" ] && key_absent "$(uninstall_key "$CODE")" && value_absent "$RUN_KEY" OrvanaIF &&
    [ -L "$DATA" ] && [ "$(ls -A "$ELSEWHERE")" = "file.txt" ] && [ "$(stat -c %a "$ELSEWHERE")" = "$mode_before" ] &&
    grep -aqF 'CheckDataFolder: C:\ProgramData\Norvadex\Kuvo\OrvanaIF ' "$SCRATCH/linked.log" &&
    grep -aqF 'junction or symbolic link' "$SCRATCH/linked.log" && grep -aqF 'Nothing was changed.' "$SCRATCH/linked.log"
}
check "a data folder that is a link stops the installation (status $status) and nothing changes" refused_linked ||
  show_log linked
rm -f "$DATA"

# The program's configuration except the records folder, which the package
# writes: the configuration tool's own value is overwritten by it.
status=0
"$WINE" "$WIN_BUILD/bin/orvana-demo-setup.exe" --records-folder 'C:\t\msi\elsewhere' --link-folder 'C:\t\msi\links' \
  --base-url "$ORVANA_STANDIN_URL" --user demo --password demo --api-key demo-api-key --interval 1 || status=$?
check "orvana-demo-setup.exe wrote the configuration" [ "$status" -eq 0 ]

# --- 1. silent install of this version: every feature, a records folder
t0=$(now_ms)
status=$(msiexec install /i "$(winpath "$MSI")" /qn ADDLOCAL=ALL 'RECORDSFOLDER=C:\t\msi\records' EXPORTINGWORKSTATION=always)
install_ms=$(( $(now_ms) - t0 ))
check "msiexec /i /qn ADDLOCAL=ALL RECORDSFOLDER=... ends with status 0 (was $status)" succeeded "$status" install
check "program folder holds exactly OrvanaIF.exe, OrvanaRK.exe, empty.db" installed_files
check "installed files are the built ones" same_as_built
# Windows puts a per-machine package's ProgramMenuFolder into the common
# Start menu; Wine's msi resolves it in the installing user's profile. The
# entry must be where the installation resolved it.
PROGRAM_MENU=$(logged_property install ProgramMenuFolder)
case "$PROGRAM_MENU" in
  'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\') ;;
  *) say "NOTE: this msi resolves ProgramMenuFolder to $PROGRAM_MENU although ALLUSERS=1"
     START_MENU="$C/$(echo "${PROGRAM_MENU#C:\\}" | tr '\\' '/')OrvanaIF.lnk" ;;
esac
shortcut_target() { lnkinfo "$START_MENU" 2>/dev/null | tr -d '\r' | grep -q 'Local path.*: C:\\Program Files\\OrvanaIF\\OrvanaIF.exe'; }
check "Start-menu entry" [ -f "$START_MENU" ]
check "it starts C:\Program Files\OrvanaIF\OrvanaIF.exe" shortcut_target
check "Uninstall entry under the ProductCode: DisplayVersion $VERSION" value_is "$(uninstall_key "$CODE")" DisplayVersion "$VERSION"
check "Uninstall entry: Publisher" value_is "$(uninstall_key "$CODE")" Publisher "Norvadex"
check "Autostart wrote the Run value the program reads" value_is "$RUN_KEY" OrvanaIF "$RUN_VALUE"
check "RECORDSFOLDER wrote the records-folder value" value_is "$FILESYSTEM_KEY" RecordsFolder 'C:\t\msi\records'
check "EXPORTINGWORKSTATION wrote the value the program reads" value_is "$FILESYSTEM_KEY" ExportingWorkstation always
check "the data folder exists with the rights for Users" data_folder_prepared install
check "event log source: EventMessageFile is the installed program" \
  value_is "$EVENTLOG_KEY" EventMessageFile 'C:\Program Files\OrvanaIF\OrvanaIF.exe'
check "event log source: TypesSupported" value_is "$EVENTLOG_KEY" TypesSupported 0x7
check "crash dumps: DumpFolder in the data folder" value_is "$DUMPS_KEY" DumpFolder '%ProgramData%\Norvadex\Kuvo\OrvanaIF\Dumps'
check "crash dumps: DumpCount" value_is "$DUMPS_KEY" DumpCount 0x5
check "crash dumps: DumpType (mini)" value_is "$DUMPS_KEY" DumpType 0x1

check "the installed OrvanaIF.exe starts" start_program
check "it exported $RECORDINGS recordings into the package's records folder (PDF, INI, shortcut, row)" wait_for 120 exported
settings_before=$(reg_values "$SETTINGS")
settings_kept() { [ -n "$settings_before" ] && [ "$(reg_values "$SETTINGS")" = "$settings_before" ]; }

# --- 2. silent uninstall by the package file, the program running
status=$(msiexec remove /x "$(winpath "$MSI")" /qn)
check "msiexec /x /qn ends with status 0 (was $status)" succeeded "$status" remove
check "the uninstall closed the running program with the two closing lines" closed_by_package
check "no program file left" [ ! -e "$PF" ]
check "Start-menu entry removed" [ ! -e "$START_MENU" ]
check "Uninstall entry removed" key_absent "$(uninstall_key "$CODE")"
check "Run value removed" value_absent "$RUN_KEY" OrvanaIF
check "event log source removed" key_absent "$EVENTLOG_KEY"
check "crash dumps key removed" key_absent "$DUMPS_KEY"
check "records-folder value kept (machine configuration)" value_is "$FILESYSTEM_KEY" RecordsFolder 'C:\t\msi\records'
check "ExportingWorkstation value removed" value_absent "$FILESYSTEM_KEY" ExportingWorkstation
check "data folder kept: data.db ($RECORDINGS rows)" [ "$(rows)" -eq "$RECORDINGS" ]
check "exported PDFs, INI files and shortcuts kept" exports_kept
check "the settings kept" settings_kept

# --- 3. the earlier version with every feature but no records folder
"$WINE" reg delete "$FILESYSTEM_KEY" /v RecordsFolder /f >/dev/null 2>&1 || true
status=$(msiexec earlier /i "$(winpath "$EARLIER")" /qn ADDLOCAL=ALL EXPORTINGWORKSTATION=auto)
check "the earlier package $EARLIER_VERSION installs (status $status)" succeeded "$status" earlier
check "without RECORDSFOLDER no records-folder value, even with ADDLOCAL=ALL" value_absent "$FILESYSTEM_KEY" RecordsFolder
check "EXPORTINGWORKSTATION=auto written" value_is "$FILESYSTEM_KEY" ExportingWorkstation auto
check "its Run value" value_is "$RUN_KEY" OrvanaIF "$RUN_VALUE"
"$WINE" reg add "$FILESYSTEM_KEY" /v RecordsFolder /t REG_SZ /d 'C:\t\msi\records' /f >/dev/null
check "the earlier version runs" start_program
cp "$DATA/Log.txt" "$SCRATCH/log-before.txt"
log_kept() { cmp -s -n "$(stat -c %s "$SCRATCH/log-before.txt")" "$SCRATCH/log-before.txt" "$DATA/Log.txt"; }

# --- 4. this version over it while it runs
t0=$(now_ms)
status=$(msiexec upgrade /i "$(winpath "$MSI")" /qn)
upgrade_ms=$(( $(now_ms) - t0 ))
check "the update to $VERSION ends with status 0 (was $status)" succeeded "$status" upgrade
check "the update closed the running program with the two closing lines" closed_by_package
entries=$(program_entries)
check "one Uninstall entry afterwards, this version's" [ "$entries" = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$CODE" ] ||
  say "  entries: $(echo "$entries" | tr '\n' ' ')"
check "the Uninstall entry shows $VERSION" value_is "$(uninstall_key "$CODE")" DisplayVersion "$VERSION"
check "installed files are this version's" same_as_built
check "autostart kept from the earlier version" value_is "$RUN_KEY" OrvanaIF "$RUN_VALUE"
check "ExportingWorkstation kept by the update without the property" value_is "$FILESYSTEM_KEY" ExportingWorkstation auto
check "data.db kept ($RECORDINGS rows)" [ "$(rows)" -eq "$RECORDINGS" ]
check "the log kept every earlier line" log_kept
check "the settings kept" settings_kept
check "the data folder's rights set again by the update" data_folder_prepared upgrade

# --- 5. the earlier package over this one is refused, and leaves the
# running program alone
check "this version runs" start_program
status=$(msiexec downgrade /i "$(winpath "$EARLIER")" /qn)
check "the earlier package over this one is refused (status $status)" [ "$status" -ne 0 ]
check "the running program was left alone" running
check "this version stays installed" value_is "$(uninstall_key "$CODE")" DisplayVersion "$VERSION"
check "the earlier version was not registered" key_absent "$(uninstall_key "$EARLIER_CODE")"
check "its files unchanged" same_as_built

# --- 6. silent uninstall by product code while the program runs
t0=$(now_ms)
status=$(msiexec remove-again /x "$CODE" /qn)
uninstall_ms=$(( $(now_ms) - t0 ))
check "msiexec /x {ProductCode} /qn ends with status 0 (was $status)" succeeded "$status" remove-again
check "the uninstall closed the running program with the two closing lines" closed_by_package
check "no program file left" [ ! -e "$PF" ]
check "no Uninstall entry left" [ -z "$(program_entries)" ]
check "Run value removed" value_absent "$RUN_KEY" OrvanaIF
check "ExportingWorkstation value removed" value_absent "$FILESYSTEM_KEY" ExportingWorkstation
check "Start-menu entry removed" [ ! -e "$START_MENU" ]
check "data folder kept: data.db ($RECORDINGS rows)" [ "$(rows)" -eq "$RECORDINGS" ]
check "data folder kept: the log" log_kept
check "exported PDFs, INI files and shortcuts kept" exports_kept

say "package $(stat -c %s "$MSI") bytes; install ${install_ms} ms, update ${upgrade_ms} ms, uninstall ${uninstall_ms} ms (under Wine)"
if [ "$failures" -ne 0 ]; then
  say "$failures check(s) failed"
  exit 1
fi
say "all checks passed"
