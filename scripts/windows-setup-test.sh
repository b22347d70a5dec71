#!/usr/bin/env bash
# The Windows setup program as an administrator uses it, under Wine: silent
# install with autostart, the installed program configured through the
# registry and exporting the stand-in's recordings, a second setup over the
# running program, a refused foreign folder, and the silent uninstall.
# Called by scripts/windows-tests.sh inside its throw-away prefix, with WINE,
# WINEPREFIX and ORVANA_STANDIN_URL set and one persistent wineserver.
# Usage: windows-setup-test.sh <windows build folder>
set -euo pipefail
WIN_BUILD=$1
: "${WINE:?}" "${WINEPREFIX:?}" "${ORVANA_STANDIN_URL:?}"
say() { echo "setup-test: $*"; }
# shellcheck source=windows-install-checks.sh
. "$(dirname "$0")/windows-install-checks.sh"

setups=("$WIN_BUILD"/OrvanaIF-*-setup.exe)
SETUP=${setups[0]}
[ -f "$SETUP" ] || { fail "no setup program in $WIN_BUILD"; exit 1; }
VERSION=$(basename "$SETUP" | sed 's/^OrvanaIF-\(.*\)-setup\.exe$/\1/')
C="$WINEPREFIX/drive_c"
PF="$C/Program Files/OrvanaIF"
DATA="$C/ProgramData/Norvadex/Kuvo/OrvanaIF"
START_MENU="$C/ProgramData/Microsoft/Windows/Start Menu/Programs/OrvanaIF.lnk"
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvanaIF'
RUN_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
EVENTLOG_KEY='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\OrvanaIF'
FILESYSTEM_KEY='HKLM\Software\Norvadex\Kuvo\FileSystem'
DUMPS_KEY='HKLM\SOFTWARE\Microsoft\Windows\Windows Error Reporting\LocalDumps\OrvanaIF.exe'
EXPORT="$C/t/setup"          # C:\t\setup on the Windows side
RECORDINGS=12                # what the stand-in hands out by default

# An earlier version to update from: the same files and script under an
# older version number.
EARLIER_VERSION=0.9.9
SCRATCH=$(mktemp -d /tmp/orvana-setup-test.XXXXXX)
trap 'rm -rf "$SCRATCH"' EXIT
EARLIER="$SCRATCH/OrvanaIF-$EARLIER_VERSION-setup.exe"
STAGE="$WIN_BUILD/packaging/windows/stage"
nsis_defines=(-DVERSION=$EARLIER_VERSION -DSTAGE="$STAGE" -DOUTFILE="$EARLIER"
  -DACTIONS_DLL="$WIN_BUILD/packaging/windows/OrvanaMsiActions.dll")
[ -f "$STAGE/OrvanaIF.exe" ] && nsis_defines+=(-DWITH_ORVANAIF)
makensis -V1 -WX -NOCD "${nsis_defines[@]}" "$(dirname "$0")/../packaging/windows/OrvanaIF.nsi" >"$SCRATCH/makensis.txt" 2>&1 ||
  { cat "$SCRATCH/makensis.txt"; fail "the earlier version's setup program could not be built"; exit 1; }

installed_program_only() {
  [ "$(cd "$PF" && ls | sort | tr '\n' ' ')" = "$expected_files" ] || { say "  program folder: $(ls "$PF" | tr '\n' ' ')"; return 1; }
}
no_leftover_folders() { [ ! -e "$PF.new" ] && [ ! -e "$PF.old" ]; }
# The installed files are byte for byte the ones the build put into setup.
same_as_built() {
  local f
  for f in "$WIN_BUILD"/packaging/windows/stage/*; do cmp -s "$f" "$PF/$(basename "$f")" || { say "  differs: $f"; return 1; }; done
}

# Whether this setup program holds OrvanaIF.exe shows after the first install.
with_program=0

# --- a clean machine as far as this program goes
rm -rf "$DATA" "$EXPORT" "$PF" "$C/Tools"
"$WINE" reg delete "$UNINSTALL_KEY" /f >/dev/null 2>&1 || true
"$WINE" reg delete "$RUN_KEY" /v OrvanaIF /f >/dev/null 2>&1 || true

# --- 0. a data folder whose parent Kuvo is a link (to a folder of the
# attacker's choice) stops setup before anything changes. Wine makes no
# junction; a symbolic link made on the Unix side is what it shows instead.
ELSEWHERE="$SCRATCH/elsewhere"
rm -rf "$C/ProgramData/Norvadex"
mkdir -p "$ELSEWHERE" "$C/ProgramData/Norvadex"
echo "not the program's" >"$ELSEWHERE/file.txt"
ln -s "$ELSEWHERE" "$C/ProgramData/Norvadex/Kuvo"
mode_before=$(stat -c %a "$ELSEWHERE")
status=0; "$WINE" "$SETUP" /S /AUTOSTART || status=$?
refused_linked() {
  [ "$status" -ne 0 ] && [ ! -e "$PF" ] && key_absent "$UNINSTALL_KEY" && value_absent "$RUN_KEY" OrvanaIF &&
    [ -L "$C/ProgramData/Norvadex/Kuvo" ] && [ "$(ls -A "$ELSEWHERE")" = "file.txt" ] &&
    [ "$(stat -c %a "$ELSEWHERE")" = "$mode_before" ]
}
check "a linked Kuvo folder stops setup (status $status) and nothing changes" refused_linked
rm -f "$C/ProgramData/Norvadex/Kuvo"

# --- 1. silent install of the earlier version, with autostart
t0=$(now_ms)
status=0; "$WINE" "$EARLIER" /S /AUTOSTART /EXPORTINGWORKSTATION=always || status=$?
install_ms=$(( $(now_ms) - t0 ))
check "silent install ends with status 0 (was $status)" [ "$status" -eq 0 ]
[ -f "$PF/OrvanaIF.exe" ] && with_program=1
if [ "$with_program" -eq 1 ]; then
  expected_files="OrvanaIF.exe OrvanaRK.exe Uninstall.exe empty.db "
else
  expected_files="OrvanaRK.exe Uninstall.exe empty.db "
  say "NOTE: this setup program holds no OrvanaIF.exe (not built by this tree); the run and close checks are skipped"
fi
check "program folder holds exactly: $expected_files" installed_program_only
check "empty.db is the built template" cmp -s "$PF/empty.db" "$WIN_BUILD/bin/empty.db"
check "installed files are the built ones" same_as_built
check "no staging or old folder left" no_leftover_folders
check "setup made the data folder" [ -d "$DATA" -a ! -L "$DATA" ]
check "Uninstall key: DisplayName" value_is "$UNINSTALL_KEY" DisplayName "OrvanaIF"
check "Uninstall key: DisplayVersion" value_is "$UNINSTALL_KEY" DisplayVersion "$EARLIER_VERSION"
check "Uninstall key: Publisher" value_is "$UNINSTALL_KEY" Publisher "Norvadex"
check "Uninstall key: InstallLocation" value_is "$UNINSTALL_KEY" InstallLocation 'C:\Program Files\OrvanaIF'
check "Uninstall key: UninstallString" value_is "$UNINSTALL_KEY" UninstallString '"C:\Program Files\OrvanaIF\Uninstall.exe"'
check "Uninstall key: QuietUninstallString" value_is "$UNINSTALL_KEY" QuietUninstallString '"C:\Program Files\OrvanaIF\Uninstall.exe" /S'
if [ -f "$STAGE/OrvanaIF.exe" ]; then
  check "event log source: EventMessageFile is the installed program" \
    value_is "$EVENTLOG_KEY" EventMessageFile 'C:\Program Files\OrvanaIF\OrvanaIF.exe'
  check "event log source: TypesSupported" value_is "$EVENTLOG_KEY" TypesSupported 0x7
  check "crash dumps: DumpFolder in the data folder" value_is "$DUMPS_KEY" DumpFolder '%ProgramData%\Norvadex\Kuvo\OrvanaIF\Dumps'
  check "crash dumps: DumpCount" value_is "$DUMPS_KEY" DumpCount 0x5
  check "crash dumps: DumpType (mini)" value_is "$DUMPS_KEY" DumpType 0x1
fi
size_kb=$(( $(reg_value "$UNINSTALL_KEY" EstimatedSize) ))
folder_kb=$(du -sk --apparent-size "$PF" | cut -f1)
check "Uninstall key: EstimatedSize ${size_kb} KB matches the folder's ${folder_kb} KB" \
  [ "$size_kb" -gt 0 -a "$size_kb" -ge $((folder_kb - 8)) -a "$size_kb" -le $((folder_kb + 8)) ]
check "/AUTOSTART wrote the Run value the program reads" value_is "$RUN_KEY" OrvanaIF '"C:\Program Files\OrvanaIF\OrvanaIF.exe"'
check "/EXPORTINGWORKSTATION=always wrote the value the program reads" value_is "$FILESYSTEM_KEY" ExportingWorkstation always
status=0; "$WINE" "$SETUP" /S /EXPORTINGWORKSTATION=sometimes || status=$?
check "/EXPORTINGWORKSTATION=sometimes stops setup (status $status) and the value stays" \
  eval '[ "$status" -ne 0 ] && value_is "$FILESYSTEM_KEY" ExportingWorkstation always'
if [ "$with_program" -eq 1 ]; then
  check "Start-menu entry" [ -f "$START_MENU" ]
fi

# --- 2. the installed program, configured through the registry, exports
PROGRAM_PID=""
mkdir -p "$EXPORT/records" "$EXPORT/links"
status=0
"$WINE" "$WIN_BUILD/bin/orvana-demo-setup.exe" --records-folder 'C:\t\setup\records' --link-folder 'C:\t\setup\links' \
  --base-url "$ORVANA_STANDIN_URL" --user demo --password demo --api-key demo-api-key --interval 1 || status=$?
check "orvana-demo-setup.exe wrote the configuration" [ "$status" -eq 0 ]
if [ "$with_program" -eq 1 ]; then
  "$WINE" 'C:\Program Files\OrvanaIF\OrvanaIF.exe' >"$EXPORT/program-output.txt" 2>&1 &
  PROGRAM_PID=$!
  exported() {
    [ "$(count "$EXPORT/records/Orvana/PDF" pdf)" -eq "$RECORDINGS" ] &&
    [ "$(count "$EXPORT/links" ini)" -eq "$RECORDINGS" ] && [ "$(count "$EXPORT/links" lnk)" -eq "$RECORDINGS" ] &&
    [ "$(rows)" -eq "$RECORDINGS" ]
  }
  check "the installed OrvanaIF.exe exported $RECORDINGS recordings (PDF, INI, shortcut, row)" wait_for 120 exported
else
  # Setup must leave the data folder alone whatever is in it.
  mkdir -p "$DATA"
  sqlite3 "$DATA/data.db" 'create table trecords(id integer primary key); insert into trecords default values;'
  printf '2026-01-01 00:00:00: a line of an earlier run\r\n' >"$DATA/Log.txt"
fi
cp "$DATA/Log.txt" "$EXPORT/log-before.txt" 2>/dev/null || true
rows_before=$(rows)

SETTINGS='HKCU\Software\VB and VBA Program Settings\OrvanaIF\Settings'
settings_before=$(reg_values "$SETTINGS")
settings_kept() { [ -n "$settings_before" ] && [ "$(reg_values "$SETTINGS")" = "$settings_before" ]; }

# --- 3. this version over the earlier one (still running) keeps the data
t0=$(now_ms)
status=0; "$WINE" "$SETUP" /S || status=$?
reinstall_ms=$(( $(now_ms) - t0 ))
check "silent update to $VERSION ends with status 0 (was $status)" [ "$status" -eq 0 ]
if [ -n "$PROGRAM_PID" ]; then
  ended() { ! kill -0 "$PROGRAM_PID" 2>/dev/null; }
  check "setup closed the running program" wait_for 30 ended
  wait "$PROGRAM_PID" 2>/dev/null || true
  check "it ended with the two closing lines of \"Close\"" [ "$(closing_lines "$DATA/Log.txt")" = "$CLOSED_BY_CLOSE" ]
  PROGRAM_PID=""
fi
check "program folder replaced whole" installed_program_only
check "Uninstall key: DisplayVersion now $VERSION" value_is "$UNINSTALL_KEY" DisplayVersion "$VERSION"
check "the settings kept" settings_kept
check "installed files are the built ones" same_as_built
check "no staging or old folder left" no_leftover_folders
check "data.db kept ($rows_before rows)" [ "$(rows)" -eq "$rows_before" ]
log_kept() { cmp -s -n "$(stat -c %s "$EXPORT/log-before.txt")" "$EXPORT/log-before.txt" "$DATA/Log.txt"; }
check "the log kept every earlier line" log_kept
check "autostart kept without a switch" value_is "$RUN_KEY" OrvanaIF '"C:\Program Files\OrvanaIF\OrvanaIF.exe"'
check "ExportingWorkstation kept without the option" value_is "$FILESYSTEM_KEY" ExportingWorkstation always

# --- 4. a folder holding other files is refused and left alone
mkdir -p "$C/Tools"
echo "keep me" >"$C/Tools/notes.txt"
status=0; "$WINE" "$SETUP" /S '/D=C:\Tools' || status=$?
check "setup into a folder with other files fails (status $status)" [ "$status" -ne 0 ]
check "that folder is untouched" [ "$(ls "$C/Tools")" = "notes.txt" ]
check "the installed program stays where it was" value_is "$UNINSTALL_KEY" InstallLocation 'C:\Program Files\OrvanaIF'
rm -rf "$C/Tools"

# --- 4b. when the old program folder cannot be moved aside (a file sits
# where it would go), setup stops and the installed program stays whole
echo "in the way" >"$PF.old"
status=0; "$WINE" "$SETUP" /S || status=$?
check "setup that cannot move the old folder aside fails (status $status)" [ "$status" -ne 0 ]
check "the installed program is still whole" installed_program_only
check "its files unchanged" same_as_built
check "no staging folder left" [ ! -e "$PF.new" ]
rm -f "$PF.old"

# --- 5. silent uninstall, the program running again: program gone,
# documentation kept
if [ "$with_program" -eq 1 ]; then
  lines_before=$(wc -l <"$DATA/Log.txt")
  "$WINE" 'C:\Program Files\OrvanaIF\OrvanaIF.exe' >>"$EXPORT/program-output.txt" 2>&1 &
  PROGRAM_PID=$!
  started() { [ "$(tr -d '\r' <"$DATA/Log.txt" | tail -n +"$((lines_before + 1))" | grep -c 'OrvanaIF Main-Starting procedure finished')" -ge 1 ]; }
  check "the program runs again before the uninstall" wait_for 60 started
  cp "$DATA/Log.txt" "$EXPORT/log-before.txt"
fi
t0=$(now_ms)
status=0; "$WINE" "$PF/Uninstall.exe" /S || status=$?
# The uninstaller runs on from a copy in the temporary folder so that it can
# remove itself; it is done when its folder and key are gone.
uninstalled() { [ ! -e "$PF" ] && key_absent "$UNINSTALL_KEY"; }
wait_for 60 uninstalled || true
uninstall_ms=$(( $(now_ms) - t0 ))
check "silent uninstall ends with status 0 (was $status)" [ "$status" -eq 0 ]
if [ -n "$PROGRAM_PID" ]; then
  check "the uninstaller closed the running program" wait_for 30 ended
  wait "$PROGRAM_PID" 2>/dev/null || true
  check "it ended with the two closing lines of \"Close\"" [ "$(closing_lines "$DATA/Log.txt")" = "$CLOSED_BY_CLOSE" ]
fi
check "program folder removed" [ ! -e "$PF" ]
check "Uninstall key removed" key_absent "$UNINSTALL_KEY"
check "event log source removed" key_absent "$EVENTLOG_KEY"
check "crash dumps key removed" key_absent "$DUMPS_KEY"
run_absent() { ! "$WINE" reg query "$RUN_KEY" /v OrvanaIF >/dev/null 2>&1; }
check "Run value removed" run_absent
check "ExportingWorkstation value removed" value_absent "$FILESYSTEM_KEY" ExportingWorkstation
check "Start-menu entry removed" [ ! -e "$START_MENU" ]
check "data folder kept: data.db ($rows_before rows)" [ "$(rows)" -eq "$rows_before" ]
check "data folder kept: the log" log_kept
check "the settings kept" settings_kept
if [ "$with_program" -eq 1 ]; then
  check "exported PDFs, INI files and shortcuts kept" \
    [ "$(count "$EXPORT/records/Orvana/PDF" pdf)" -eq "$RECORDINGS" -a "$(count "$EXPORT/links" ini)" -eq "$RECORDINGS" \
      -a "$(count "$EXPORT/links" lnk)" -eq "$RECORDINGS" ]
fi

say "setup program $(stat -c %s "$SETUP") bytes; install ${install_ms} ms, update ${reinstall_ms} ms, uninstall ${uninstall_ms} ms (under Wine)"
if [ "$failures" -ne 0 ]; then
  say "$failures check(s) failed"
  exit 1
fi
say "all checks passed"
