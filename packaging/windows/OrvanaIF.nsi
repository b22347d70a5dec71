; Setup program of OrvanaIF for 64-bit Windows. Built by the Windows build's
; target `orvana_setup`, which passes:
;   VERSION   the program's version (project(VERSION) in CMakeLists.txt)
;   STAGE     folder holding the files to install (stripped executables, empty.db)
;   ACTIONS_DLL  OrvanaMsiActions.dll, whose routine prepares the data folder
;             (the Windows Installer package calls the same one); it is not
;             installed, only run from the setup's temporary folder
;   OUTFILE   path of the setup program to write
;   WITH_ORVANAIF  defined when STAGE holds OrvanaIF.exe
;   ICON      (optional) the program's .ico
;   SIGN      (optional) command that signs a file in place (sign.sh); run on
;             the uninstaller before it goes into the setup program
;
; Command line: /S silent, /AUTOSTART or /NOAUTOSTART to set autostart
; without the page, /EXPORTINGWORKSTATION=auto|always|never whether this
; workstation exports when several share the records and link folders
; (without it the value there is stays), /D=<folder> the program folder
; (last, unquoted).
;
; What stays on the machine on purpose: the data folder (database and log),
; the settings in the user's registry, and everything the program exported.
; They are the practice's documentation, so neither setup nor uninstall touch
; them.

!ifndef VERSION | STAGE | OUTFILE | ACTIONS_DLL
  !error "VERSION, STAGE, OUTFILE and ACTIONS_DLL must be defined"
!endif

Unicode true
; A 64-bit setup for a 64-bit program: it writes the 64-bit registry and
; Program Files without redirection (and Debian's Wine runs 64-bit only).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define PRODUCT "OrvanaIF"
!define PUBLISHER "Norvadex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The value the program itself looks for (HKLM first) and OrvanaRK writes.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define MAIN_WINDOW_CLASS "OrvanaIF.frmMain"
!define UNINSTALLER "Uninstall.exe"
; The program's entries in the Application event log; the message table is in OrvanaIF.exe.
!define EVENTLOG_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\OrvanaIF"
; Machine configuration the program reads; ExportingWorkstation is setup's own.
!define FILESYSTEM_KEY "Software\Norvadex\Kuvo\FileSystem"
; Windows Error Reporting keeps a few small dumps of a crashed OrvanaIF.exe
; in the data folder, for its makers.
!define LOCALDUMPS_KEY "SOFTWARE\Microsoft\Windows\Windows Error Reporting\LocalDumps\OrvanaIF.exe"

!ifdef SIGN
  !uninstfinalize '${SIGN} "%1"' = 0
!endif

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

Var StageDir
Var OldDir
Var UnDataFolder
Var ExportingWorkstation

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${PRODUCT} has been removed"
!define MUI_FINISHPAGE_TEXT "The program folder, the Start-menu entry and the autostart entry of ${PRODUCT} have been removed.$\r$\n$\r$\nKept on purpose, because they are documentation the practice must keep: the data folder with the database and the log ($UnDataFolder), and every exported PDF report, INI file and shortcut."
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

; ------------------------------------------------------------------ closing --
; A running OrvanaIF is asked to close exactly as at the end of a Windows
; session (the way Restart Manager asks programs on behalf of installers):
; WM_QUERYENDSESSION, then WM_ENDSESSION(TRUE), both flagged
; ENDSESSION_CLOSEAPP, to its main window. The program answers with the same
; unload as "Close" in its tray menu (closing lines in the log, database
; closed). Setup then waits for the process to end; one that is still there
; after its unload has run is ended, as Windows ends it after a session.
; Bounded: at most 8 instances (one per user on this desktop), 30 s each.
!macro DEFINE_CLOSE_RUNNING prefix
Function ${prefix}CloseRunningProgram
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 0
  ${Do}
    FindWindow $0 "${MAIN_WINDOW_CLASS}"
    ${If} $0 == 0
    ${OrIf} $3 >= 8
      ${Break}
    ${EndIf}
    IntOp $3 $3 + 1
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
    ; SYNCHRONIZE | PROCESS_TERMINATE
    System::Call 'kernel32::OpenProcess(i 0x00100001, i 0, i r1) p .r2'
    DetailPrint "Asking the running ${PRODUCT} (process $1) to close..."
    ; SMTO_ABORTIFHUNG: a hung program does not hang setup.
    System::Call 'user32::SendMessageTimeoutW(p r0, i 0x0011, p 0, p 1, i 2, i 30000, *p .r1) p'
    System::Call 'user32::SendMessageTimeoutW(p r0, i 0x0016, p 1, p 1, i 2, i 30000, *p .r1) p'
    ${If} $2 != 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i 30000) i .r1'
      ${If} $1 <> 0
        DetailPrint "${PRODUCT} did not end after its unload; ending it."
        System::Call 'kernel32::TerminateProcess(p r2, i 0) i'
        System::Call 'kernel32::WaitForSingleObject(p r2, i 10000) i'
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r2) i'
    ${Else}
      ; No handle (another user's process): give its window time to go.
      Sleep 2000
    ${EndIf}
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_RUNNING ""
!insertmacro DEFINE_CLOSE_RUNNING "un."

; ------------------------------------------------------ the program folder --
; Only setup's own files may be in a folder that setup replaces as a whole;
; otherwise choosing "C:\Tools" as the program folder would take every other
; file in it along. Sets $0 to the first foreign name, or "" when none.
Function FindForeignFile
  Push $1
  Push $2
  StrCpy $0 ""
  ClearErrors
  FindFirst $1 $2 "$INSTDIR\*"
  ${DoUntil} ${Errors}
    ${If} $2 != "."
    ${AndIf} $2 != ".."
    ${AndIf} $2 != "OrvanaIF.exe"
    ${AndIf} $2 != "OrvanaRK.exe"
    ${AndIf} $2 != "empty.db"
    ${AndIf} $2 != "${UNINSTALLER}"
      StrCpy $0 $2
      ${Break}
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
  Pop $2
  Pop $1
FunctionEnd


; Every file goes into a staging folder first and is checked there; only
; then does the staging folder take the old program folder's place (two
; renames). A failure at any point leaves the old program folder as it was.
Section "${PRODUCT} ${VERSION}" SecProgram
  SectionIn RO
  SetShellVarContext all
  ${If} ${FileExists} "$INSTDIR\*"
    Call FindForeignFile
    ${If} $0 != ""
      MessageBox MB_ICONSTOP|MB_OK "The folder $INSTDIR holds other files ($0). Please choose a folder of its own for ${PRODUCT}." /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
  ${EndIf}

  ; Before anything changes: a data folder that cannot be trusted stops setup.
  Call PrepareDataFolder

  Call CloseRunningProgram

  StrCpy $StageDir "$INSTDIR.new"
  StrCpy $OldDir "$INSTDIR.old"
  ; Leftovers of an interrupted setup: setup's own folders, nothing else.
  RMDir /r "$StageDir"
  RMDir /r "$OldDir"
  ClearErrors
  SetOutPath "$StageDir"
  SetOverwrite on
!ifdef WITH_ORVANAIF
  File "${STAGE}/OrvanaIF.exe"
!endif
  File "${STAGE}/OrvanaRK.exe"
  File "${STAGE}/empty.db"
  WriteUninstaller "$StageDir\${UNINSTALLER}"
  StrCpy $1 0
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$StageDir\OrvanaRK.exe"
  ${OrIfNot} ${FileExists} "$StageDir\empty.db"
  ${OrIfNot} ${FileExists} "$StageDir\${UNINSTALLER}"
    StrCpy $1 1
  ${EndIf}
!ifdef WITH_ORVANAIF
  ${IfNot} ${FileExists} "$StageDir\OrvanaIF.exe"
    StrCpy $1 1
  ${EndIf}
!endif
  ; The folder must not be this process's current folder when it is renamed
  ; or removed.
  SetOutPath "$TEMP"
  ${If} $1 == 1
    RMDir /r "$StageDir"
    MessageBox MB_ICONSTOP|MB_OK "The files of ${PRODUCT} could not be written to $StageDir. Nothing was changed." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}

  ${If} ${FileExists} "$INSTDIR\*"
    ClearErrors
    Rename "$INSTDIR" "$OldDir"
    ${If} ${Errors}
      RMDir /r "$StageDir"
      MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} in $INSTDIR is still in use (perhaps by another user). Please close it and run setup again. Nothing was changed." /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$StageDir" "$INSTDIR"
  ${If} ${Errors}
    Rename "$OldDir" "$INSTDIR"
    RMDir /r "$StageDir"
    MessageBox MB_ICONSTOP|MB_OK "The program folder $INSTDIR could not be replaced. The earlier version was kept." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  RMDir /r "$OldDir"
  DetailPrint "Installed into $INSTDIR"

!ifdef WITH_ORVANAIF
  WriteRegExpandStr HKLM "${EVENTLOG_KEY}" "EventMessageFile" "$INSTDIR\OrvanaIF.exe"
  WriteRegDWORD HKLM "${EVENTLOG_KEY}" "TypesSupported" 7
  WriteRegExpandStr HKLM "${LOCALDUMPS_KEY}" "DumpFolder" "%ProgramData%\Norvadex\Kuvo\OrvanaIF\Dumps"
  WriteRegDWORD HKLM "${LOCALDUMPS_KEY}" "DumpCount" 5
  WriteRegDWORD HKLM "${LOCALDUMPS_KEY}" "DumpType" 1
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\OrvanaIF.exe" "" "$INSTDIR\OrvanaIF.exe" 0
  SetOutPath "$TEMP"
!endif

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
!ifdef WITH_ORVANAIF
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\OrvanaIF.exe"
!endif
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Every user who signs in at this workstation runs their own OrvanaIF, and all
; of them share the data folder (database, log, the export lock). The DLL's
; routine, the one the Windows Installer package runs, creates it and its
; two parents with rights of their own: Users may work inside it but not
; remove or replace the folder, and a folder that is a junction or belongs
; to an ordinary user is refused before anything changes (its rights could
; otherwise be redirected onto another folder). The DLL is loaded by its
; full path from setup's own temporary folder and freed again.
Function PrepareDataFolder
  Push $0
  Push $1
  Push $2
  Push $3
  InitPluginsDir
  File "/oname=$PLUGINSDIR\OrvanaMsiActions.dll" "${ACTIONS_DLL}"
  StrCpy $0 2
  StrCpy $1 "OrvanaMsiActions.dll could not be loaded."
  ; LOAD_WITH_ALTERED_SEARCH_PATH: what it imports comes from System32, not
  ; from the folder setup runs in.
  System::Call 'kernel32::LoadLibraryExW(w "$PLUGINSDIR\OrvanaMsiActions.dll", p 0, i 0x8) p .r2'
  ${If} $2 P<> 0
    System::Call 'kernel32::GetProcAddress(p r2, m "PrepareDataFolderForSetup") p .r3'
    ${If} $3 P<> 0
      System::Call '::$3(w .r1, i ${NSIS_MAX_STRLEN}) i .r0'
    ${EndIf}
    System::Call 'kernel32::FreeLibrary(p r2) i'
  ${EndIf}
  DetailPrint "$1"
  ${If} $0 != 0
    MessageBox MB_ICONSTOP|MB_OK "The data folder of ${PRODUCT} cannot be prepared. $1" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section /o "Start ${PRODUCT} at logon (all users)" SecAutostart
  ; Quoted, so a folder with blanks can never be read as a shorter program path.
  WriteRegStr HKLM "${RUN_KEY}" "OrvanaIF" '"$INSTDIR\OrvanaIF.exe"'
SectionEnd

Section "-ExportingWorkstation"
  ${If} $ExportingWorkstation != ""
    WriteRegStr HKLM "${FILESYSTEM_KEY}" "ExportingWorkstation" "$ExportingWorkstation"
  ${EndIf}
SectionEnd

; Unticked (or /NOAUTOSTART): no autostart entry for all users.
Section "-AutostartOff"
  ${IfNot} ${SectionIsSelected} ${SecAutostart}
    DeleteRegValue HKLM "${RUN_KEY}" "OrvanaIF"
  ${EndIf}
SectionEnd

Function .onInit
  SetRegView 64
  SetShellVarContext all
  ; An update goes where the earlier version is, unless /D= says otherwise.
  ${If} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${EndIf}
  ${EndIf}
  ; The autostart box starts as the machine is; the switches decide it for
  ; silent installs.
  ReadRegStr $0 HKLM "${RUN_KEY}" "OrvanaIF"
  ${If} $0 != ""
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/AUTOSTART" $2
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
  ClearErrors
  ${GetOptions} $1 "/NOAUTOSTART" $2
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecAutostart}
  ${EndIf}
  ; Checked before anything changes: a value the program would not know
  ; stops setup.
  ClearErrors
  ${GetOptions} $1 "/EXPORTINGWORKSTATION=" $2
  ${IfNot} ${Errors}
    ${If} $2 == "auto"
    ${OrIf} $2 == "always"
    ${OrIf} $2 == "never"
      StrCpy $ExportingWorkstation $2
    ${Else}
      MessageBox MB_ICONSTOP|MB_OK "/EXPORTINGWORKSTATION must be auto, always or never." /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "OrvanaIF, its companion OrvanaRK and the database template."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} "Starts OrvanaIF in the notification area whenever a user logs on. It can also be switched on the program's Settings page."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; ----------------------------------------------------------------- removal --
Function un.onInit
  SetRegView 64
  SetShellVarContext all
  StrCpy $UnDataFolder "$APPDATA\Norvadex\Kuvo\OrvanaIF"
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  Call un.CloseRunningProgram
  ; Setup's own files by name, never the folder with all it holds.
  Delete "$INSTDIR\OrvanaIF.exe"
  Delete "$INSTDIR\OrvanaRK.exe"
  Delete "$INSTDIR\empty.db"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegValue HKLM "${RUN_KEY}" "OrvanaIF"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${EVENTLOG_KEY}"
  DeleteRegValue HKLM "${FILESYSTEM_KEY}" "ExportingWorkstation"
  DeleteRegKey HKLM "${LOCALDUMPS_KEY}"
  DetailPrint "Kept: the data folder $UnDataFolder (database and log) and every exported file."
SectionEnd
