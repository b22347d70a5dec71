#include "app/platform/platform_win.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// The Platform method of the same name, not the Win32 macro.
#undef RegDeleteValue

#include <cwchar>
#include <vector>

#include "app/platform/text_win.h"

namespace orvana {
namespace {

constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr REGSAM kCreateAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;  // 0x0006

HKEY RootKey(RegRoot root) { return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// The registry holds NUL-terminated text; a value written without the NUL
// (as this program writes it) or with several reads back the same.
std::string TrimNuls(std::string text) {
  const auto nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

std::string FolderOf(const std::wstring& file) {
  const auto cut = file.find_last_of(L"\\/");
  return WideToUtf8(cut == std::wstring::npos ? std::wstring() : file.substr(0, cut));
}

std::wstring ModuleFile() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

std::wstring UserName() {
  wchar_t name[257] = {};
  DWORD size = 257;
  return GetUserNameW(name, &size) ? std::wstring(name) : std::wstring(L"user");
}

}  // namespace

WinPlatform::WinPlatform(std::string programFolder) : programFolder_(std::move(programFolder)) {}

// The single-instance claim lasts for the process, so it is not released here.
WinPlatform::~WinPlatform() = default;

RegValue WinPlatform::RegRead(RegRoot root, const std::string& subkey, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(RootKey(root), Utf8ToAnsi(subkey).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return {};
  }
  const std::string ansiName = Utf8ToAnsi(name);
  RegValue result;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, ansiName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    if (type == REG_SZ) {
      std::string buf(size, '\0');
      if (size < 1) {
        result = std::string();
      } else if (RegQueryValueExA(key, ansiName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                                  &size) == ERROR_SUCCESS) {
        buf.resize(size);
        result = AnsiToUtf8(TrimNuls(buf));
      }
    } else if (type == REG_DWORD && size == sizeof(DWORD)) {
      DWORD value = 0;
      if (RegQueryValueExA(key, ansiName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
          ERROR_SUCCESS) {
        result = static_cast<uint32_t>(value);
      }
    }
  }
  RegCloseKey(key);
  return result;
}

int32_t WinPlatform::RegWriteText(RegRoot root, const std::string& subkey, const std::string& name,
                                  const std::string& value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(RootKey(root), Utf8ToAnsi(subkey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            kCreateAccess, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  const std::string bytes = Utf8ToAnsi(value);
  rc = RegSetValueExA(key, Utf8ToAnsi(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                      static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  return rc;
}

int32_t WinPlatform::RegWriteDword(RegRoot root, const std::string& subkey, const std::string& name,
                                   uint32_t value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(RootKey(root), Utf8ToAnsi(subkey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            kCreateAccess, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  const DWORD dword = value;
  rc = RegSetValueExA(key, Utf8ToAnsi(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword),
                      sizeof(dword));
  RegCloseKey(key);
  return rc;
}

int32_t WinPlatform::RegDeleteValue(RegRoot root, const std::string& subkey, const std::string& name) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(RootKey(root), Utf8ToAnsi(subkey).c_str(), 0, KEY_SET_VALUE, &key);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegDeleteValueA(key, Utf8ToAnsi(name).c_str());
  RegCloseKey(key);
  return rc;
}

std::string WinPlatform::SettingsKey(const std::string& app, const std::string& section) {
  return "Software\\VB and VBA Program Settings\\" + app + "\\" + section;
}

std::string WinPlatform::GetSetting(const std::string& app, const std::string& section, const std::string& key,
                                    const std::string& defaultValue) {
  const RegValue v = RegRead(RegRoot::CurrentUser, SettingsKey(app, section), key);
  const auto* text = std::get_if<std::string>(&v);
  return text ? *text : defaultValue;
}

void WinPlatform::SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                              const std::string& value) {
  RegWriteText(RegRoot::CurrentUser, SettingsKey(app, section), key, value);
}

std::string WinPlatform::SpecialFolderPath(int csidl, bool create) {
  char buf[MAX_PATH + 1] = {};
  const int flags = csidl | (create ? CSIDL_FLAG_CREATE : CSIDL_FLAG_DONT_VERIFY);
  if (FAILED(SHGetFolderPathA(nullptr, flags, nullptr, SHGFP_TYPE_CURRENT, buf))) return "";
  return AnsiToUtf8(buf);
}

std::string WinPlatform::ProgramFolder() {
  return programFolder_.empty() ? FolderOf(ModuleFile()) : programFolder_;
}

OsVersion WinPlatform::GetOsVersion() {
  // GetVersionEx reports what the manifest allows; the kernel's own answer
  // is the real version.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OsVersion result;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                  : nullptr;
  if (!fn) return result;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (fn(&info) != 0) return result;
  result.ok = true;
  result.major = info.dwMajorVersion;
  result.minor = info.dwMinorVersion;
  return result;
}

bool AskToBeRestarted() {
  // Looked up rather than linked, as the other calls newer than the oldest
  // Windows the program starts on.
  using RegisterFn = HRESULT(WINAPI*)(PCWSTR, DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto fn = kernel ? reinterpret_cast<RegisterFn>(
                         reinterpret_cast<void*>(GetProcAddress(kernel, "RegisterApplicationRestart")))
                   : nullptr;
  constexpr DWORD kNoReboot = 8, kNoPatch = 4;  // RESTART_NO_REBOOT, RESTART_NO_PATCH
  return fn && SUCCEEDED(fn(kRestartedArgument, kNoReboot | kNoPatch));
}

std::wstring WinPlatform::InstanceMutexName() { return L"Local\\OrvanaIF.SingleInstance." + UserName(); }

bool WinPlatform::ClaimSingleInstance() {
  // The claim belongs to the process: asking again from the same process
  // (another platform object) is still the only instance.
  static HANDLE held = nullptr;
  if (held) return true;
  // Local\ is the session's own namespace, so no other user's process can
  // hold this name. One that cannot be opened at all is someone else's
  // object, not an earlier instance: refusing would lock the user out.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, InstanceMutexName().c_str());
  if (!mutex) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // The claim is the mutex's ownership, not its existence: a process that
    // crashed or was ended leaves it abandoned, and its successor (the one
    // Windows starts after a crash among them) takes it over. That one may
    // come while the dead process is still being torn down, so it waits a
    // little; any other start asks once.
    const DWORD wait = wcsstr(GetCommandLineW(), kRestartedArgument) ? 10000 : 0;
    const DWORD got = WaitForSingleObject(mutex, wait);
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
      CloseHandle(mutex);
      return false;
    }
  }
  held = mutex;  // owned by this (the main) thread until the process ends
  return true;
}

std::string WinPlatform::ReadAutostartEntry(RegRoot root) {
  const RegValue v = RegRead(root, kRunKey, "OrvanaIF");
  const auto* text = std::get_if<std::string>(&v);
  return text ? *text : "";
}

TimeZoneInfo WinPlatform::GetTimeZone() {
  TIME_ZONE_INFORMATION tz{};
  const DWORD id = GetTimeZoneInformation(&tz);
  TimeZoneInfo result;
  if (id == TIME_ZONE_ID_INVALID) return result;
  result.ok = true;
  result.bias = tz.Bias;
  result.standardBias = tz.StandardBias;
  result.daylightBias = tz.DaylightBias;
  result.daylight = id == TIME_ZONE_ID_DAYLIGHT;
  return result;
}

bool WinPlatform::StartCompanion(const std::string& parameter) {
  const std::wstring folder = Utf8ToWide(ProgramFolder());
  const std::wstring exe = folder + L"\\OrvanaRK.exe";
  const std::wstring args = Utf8ToWide(parameter);
  const auto rc = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"runas", exe.c_str(), args.c_str(), folder.c_str(), SW_SHOWNORMAL));
  return rc > 32;
}

bool ShellOpen(const std::string& target) {
  const std::wstring path = Utf8ToWide(target);
  const auto rc =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return rc > 32;
}

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<WinPlatform>(); }

}  // namespace orvana
