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
// PrepareDataFolder    creates the machine's data folder and lets the local
//                      Users modify what is in it, so several people can run
//                      the program on one workstation with one database.
//
// Both only use Windows' own DLLs; the runtime is linked statically.
#include <windows.h>
#include <aclapi.h>
#include <msiquery.h>
#include <shlobj.h>

#include <string>

#include "companion/command.h"

namespace {

constexpr wchar_t kMainWindowClass[] = L"OrvanaIF.frmMain";
// One instance per user on this desktop at most; bounded like setup.
constexpr int kMaxInstances = 8;
constexpr DWORD kAnswerMs = 30000;
constexpr DWORD kUnloadMs = 30000;
// FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE:
// what Explorer calls "Modify".
constexpr DWORD kModifyRights = 0x001301BF;

// A line in the installer's log (msiexec /l*v).
void Log(MSIHANDLE install, const std::wstring& text) {
  MSIHANDLE record = MsiCreateRecord(1);
  if (record == 0) return;
  MsiRecordSetStringW(record, 0, text.c_str());
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
  MsiCloseHandle(record);
}

std::wstring ErrorText(DWORD code) { return L"error " + std::to_wstring(code); }

bool CreateFolder(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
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

// %ProgramData%\Norvadex\Kuvo\OrvanaIF, created if missing, and an ACE
// granting BUILTIN\Users "Modify", inherited by every file and folder below
// (SetNamedSecurityInfo passes it on to files already there, such as a
// database an earlier version created for one user). Runs deferred as the
// installer's own account. A failure fails the installation: an
// administrator who rolls the program out must not be told it worked while
// the second user of a workstation would be locked out of the database.
extern "C" __declspec(dllexport) UINT __stdcall PrepareDataFolder(MSIHANDLE install) {
  wchar_t common[MAX_PATH] = {};
  HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, common);
  if (FAILED(hr)) {
    Log(install, L"PrepareDataFolder: no common application data folder");
    return ERROR_INSTALL_FAILURE;
  }
  std::wstring folder = common;
  for (const wchar_t* part : {L"\\Norvadex", L"\\Kuvo", L"\\OrvanaIF"}) {
    folder += part;
    if (!CreateFolder(folder)) {
      Log(install, L"PrepareDataFolder: cannot create " + folder + L": " + ErrorText(GetLastError()));
      return ERROR_INSTALL_FAILURE;
    }
  }

  BYTE sid_buffer[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof sid_buffer;
  if (!CreateWellKnownSid(WinBuiltinUsersSid, nullptr, sid_buffer, &sid_size)) {
    Log(install, L"PrepareDataFolder: no SID for Users: " + ErrorText(GetLastError()));
    return ERROR_INSTALL_FAILURE;
  }
  PACL old_dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD rc = GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   &old_dacl, nullptr, &descriptor);
  if (rc != ERROR_SUCCESS) {
    Log(install, L"PrepareDataFolder: cannot read the rights of " + folder + L": " + ErrorText(rc));
    return ERROR_INSTALL_FAILURE;
  }
  EXPLICIT_ACCESSW access = {};
  access.grfAccessPermissions = kModifyRights;
  access.grfAccessMode = GRANT_ACCESS;  // added to what is there, nothing taken away
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid_buffer);
  PACL new_dacl = nullptr;
  rc = SetEntriesInAclW(1, &access, old_dacl, &new_dacl);
  if (rc == ERROR_SUCCESS) {
    rc = SetNamedSecurityInfoW(&folder[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, new_dacl,
                               nullptr);
  }
  if (new_dacl != nullptr) LocalFree(new_dacl);
  LocalFree(descriptor);
  if (rc != ERROR_SUCCESS) {
    Log(install, L"PrepareDataFolder: cannot grant Users modify rights on " + folder + L": " + ErrorText(rc));
    return ERROR_INSTALL_FAILURE;
  }
  Log(install, L"PrepareDataFolder: Users may modify " + folder);
  return ERROR_SUCCESS;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
