// The custom actions of the Windows Installer package, in a DLL the
// package carries in its Binary table. wixl builds no WiX extension
// actions, so what setup does in its own script is done here:
//
// CheckRecordsFolder   refuses a RECORDSFOLDER the companion would refuse
//                      (the same rule, companion/command.cpp), before
//                      anything on the machine changes.
// CloseRunningProgram  asks a running OrvanaIF to close exactly as the setup
//                      program does (and as Restart Manager asks programs on
//                      behalf of installers), so it unloads as after "Close".
// CheckDataFolder      refuses, before anything changes, a data folder (or
//                      one of its two parents) that is a junction or link
//                      or belongs to an ordinary user.
// PrepareDataFolder    creates the machine's data folder and lets the local
//                      Users work in it (data_folder_rights.h), so several
//                      people can run the program on one workstation with
//                      one database.
// PrepareDataFolderForSetup  the same for the setup program (System::Call).
//
// They only use Windows' own DLLs; the runtime is linked statically.
#include <windows.h>
#include <msiquery.h>

#include <string>

#include "app/platform/dll_search_win.h"
#include "companion/command.h"
#include "packaging/windows/data_folder_rights.h"

namespace {

constexpr wchar_t kMainWindowClass[] = L"OrvanaIF.frmMain";
// One instance per user on this desktop at most; bounded like setup.
constexpr int kMaxInstances = 8;
constexpr DWORD kAnswerMs = 30000;
constexpr DWORD kUnloadMs = 30000;

// A line in the installer's log (msiexec /l*v).
void Log(MSIHANDLE install, const std::wstring& text) {
  MSIHANDLE record = MsiCreateRecord(1);
  if (record == 0) return;
  MsiRecordSetStringW(record, 0, text.c_str());
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
  MsiCloseHandle(record);
}

// An error message fails the installation (msiexec ends with 1603), shown
// or logged as the UI level says.
void ShowError(MSIHANDLE install, const std::wstring& text) {
  MSIHANDLE record = MsiCreateRecord(1);
  if (record == 0) return;
  MsiRecordSetStringW(record, 0, text.c_str());
  MsiProcessMessage(install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
  MsiCloseHandle(record);
}

// The result's lines in the log; a refusal or failure also as the error
// that stops the installation.
UINT Report(MSIHANDLE install, const wchar_t* action, const orvana::setup::DataFolderResult& result) {
  std::wstring details = result.details;
  for (std::size_t end; (end = details.find(L'\n')) != std::wstring::npos; details.erase(0, end + 1))
    Log(install, std::wstring(action) + L": " + details.substr(0, end));
  if (result.outcome == orvana::setup::DataFolderOutcome::Ready) {
    Log(install, std::wstring(action) + L": " + result.message);
    return ERROR_SUCCESS;
  }
  Log(install, std::wstring(action) + L": " + result.message);
  ShowError(install, L"The data folder of OrvanaIF cannot be prepared. " + result.message);
  return ERROR_INSTALL_FAILURE;
}

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
  DWORD size = 0;
  wchar_t empty[1] = L"";
  if (MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA) return {};
  std::wstring value(size + 1, L'\0');
  size = static_cast<DWORD>(value.size());
  if (MsiGetPropertyW(install, name, &value[0], &size) != ERROR_SUCCESS) return {};
  value.resize(size);
  return value;
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

}  // namespace

// Only scheduled when RECORDSFOLDER is given. An error message fails the
// installation (msiexec ends with 1603), shown or logged as the UI level says.
extern "C" __declspec(dllexport) UINT __stdcall CheckRecordsFolder(MSIHANDLE install) {
  orvana::LoadDllsFromSystem32Only();
  const std::wstring folder = Property(install, L"RECORDSFOLDER");
  if (orvana::companion::IsAcceptablePath(ToUtf8(folder))) return ERROR_SUCCESS;
  MSIHANDLE record = MsiCreateRecord(1);
  if (record != 0) {
    MsiRecordSetStringW(record, 0,
                        (L"RECORDSFOLDER must be an absolute folder (C:\\... or \\\\server\\share\\...) "
                         L"without control characters, not \"" + folder + L"\". Nothing was installed.").c_str());
    MsiProcessMessage(install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
    MsiCloseHandle(record);
  }
  return ERROR_INSTALL_FAILURE;
}

// The end of a Windows session, flagged ENDSESSION_CLOSEAPP, sent to the
// program's main window: the program answers with the unload of "Close"
// (its closing lines in the log, the database closed). A process still there
// after that is ended, as Windows ends it after a session. Never fails the
// installation: a program that is gone cannot be closed any more.
extern "C" __declspec(dllexport) UINT __stdcall CloseRunningProgram(MSIHANDLE install) {
  orvana::LoadDllsFromSystem32Only();
  for (int i = 0; i < kMaxInstances; ++i) {
    HWND window = FindWindowW(kMainWindowClass, nullptr);
    if (window == nullptr) break;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    Log(install, L"Asking the running OrvanaIF (process " + std::to_wstring(pid) + L") to close...");
    DWORD_PTR answer = 0;
    // SMTO_ABORTIFHUNG: a hung program does not hang the installation.
    SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, kAnswerMs, &answer);
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, kAnswerMs, &answer);
    if (process != nullptr) {
      if (WaitForSingleObject(process, kUnloadMs) != WAIT_OBJECT_0) {
        Log(install, L"OrvanaIF did not end after its unload; ending it.");
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 10000);
      }
      CloseHandle(process);
    } else {
      // No handle (another user's process): give its window time to go.
      Sleep(2000);
    }
  }
  return ERROR_SUCCESS;
}

// Immediate, before anything on the machine changes: a data folder that
// would be refused later stops the installation while the earlier version
// is still whole (Wine's msi, for one, undoes nothing of a failed install).
extern "C" __declspec(dllexport) UINT __stdcall CheckDataFolder(MSIHANDLE install) {
  orvana::LoadDllsFromSystem32Only();
  return Report(install, L"CheckDataFolder", orvana::setup::CheckDataFolder(orvana::setup::ProgramDataFolder()));
}

// Deferred, as LocalSystem, on every install and update: checks again (the
// folders are held from the check until their rights are set) and applies
// the rights. A failure fails the installation: an administrator who rolls
// the program out must not be told it worked while the second user of a
// workstation would be locked out of the database.
extern "C" __declspec(dllexport) UINT __stdcall PrepareDataFolder(MSIHANDLE install) {
  orvana::LoadDllsFromSystem32Only();
  return Report(install, L"PrepareDataFolder", orvana::setup::PrepareDataFolder(orvana::setup::ProgramDataFolder()));
}

// For the setup program: System::Call 'OrvanaMsiActions.dll::PrepareDataFolderForSetup(w .r1, i ${NSIS_MAX_STRLEN}) i .r0'.
// Returns 0 when the folder is ready, 1 when it was refused (nothing
// changed), 2 when it failed; `text` receives the message, then any
// further lines, cut to `capacity` characters.
extern "C" __declspec(dllexport) UINT __stdcall PrepareDataFolderForSetup(wchar_t* text, UINT capacity) {
  orvana::LoadDllsFromSystem32Only();
  const auto result = orvana::setup::PrepareDataFolder(orvana::setup::ProgramDataFolder());
  if (text != nullptr && capacity > 0) {
    std::wstring all = result.message;
    if (!result.details.empty()) all += L"\n" + result.details;
    const std::size_t n = all.size() < capacity - 1 ? all.size() : capacity - 1;
    all.copy(text, n);
    text[n] = L'\0';
  }
  switch (result.outcome) {
    case orvana::setup::DataFolderOutcome::Ready: return 0;
    case orvana::setup::DataFolderOutcome::Refused: return 1;
    case orvana::setup::DataFolderOutcome::Failed: break;
  }
  return 2;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
