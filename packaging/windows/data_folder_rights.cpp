#include "packaging/windows/data_folder_rights.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <array>
#include <vector>

#include "app/platform/final_path_win.h"

namespace orvana::setup {
namespace {

constexpr std::array<const wchar_t*, 3> kNames = {L"Norvadex", L"Kuvo", L"OrvanaIF"};

// SDDL: P = protected (nothing inherited from above). Users (BU) get
// 0x1200a9, read and traverse, on Norvadex and Kuvo; on the data folder
// itself 0x1200af, which adds "add file" (0x2) and "add folder" (0x4) but
// neither DELETE nor "delete child" (0x40), and an inherit-only Modify
// (0x1301bf) for what is inside.
constexpr wchar_t kParentRights[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
constexpr wchar_t kDataFolderRights[] =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200af;;;BU)(A;OICIIO;0x1301bf;;;BU)";
// What a file created in the data folder inherits from it.
constexpr wchar_t kInsideFileRights[] = L"D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1301bf;;;BU)";

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      if (h_) CloseHandle(h_);
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_ = nullptr;
};

template <typename T>
struct LocalFreer {
  T p = nullptr;
  ~LocalFreer() {
    if (p) LocalFree(p);
  }
};

std::wstring ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  std::wstring out = L"error " + std::to_wstring(code);
  if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr) && text) {
    std::wstring msg = text;
    LocalFree(text);
    while (!msg.empty() && (msg.back() == L'\r' || msg.back() == L'\n' || msg.back() == L' ')) msg.pop_back();
    out += L" (" + msg + L")";
  }
  return out;
}

// Never through a junction or symbolic link, and held so that nobody can
// rename or remove it (no FILE_SHARE_DELETE) until the rights are set.
Handle OpenWithoutFollowing(const std::wstring& path, DWORD access, DWORD share) {
  return Handle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool IsSid(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

// The account this installation runs as, when it is an administrator: a
// folder it made itself (an administrator whose Explorer ran without
// elevation, say) is as trusted as one owned by the Administrators.
bool IsInstallingAdministrator(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  Handle held(token);
  BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) return false;
  if (!EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid)) return false;
  BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD adminsSize = sizeof admins;
  BOOL member = FALSE;
  return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &adminsSize) &&
         CheckTokenMembership(nullptr, admins, &member) && member;
}

std::wstring AccountName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
    return domainSize > 0 && domain[0] ? std::wstring(domain) + L"\\" + name : std::wstring(name);
  LocalFreer<wchar_t*> text;
  if (ConvertSidToStringSidW(sid, &text.p)) return text.p;
  return L"an unknown account";
}

// Why the folder behind `h` cannot be trusted with the data folder's
// rights, or "" when it can. `failed` is set when Windows would not say.
// `expected` is where the folder must lie as ProgramData itself resolves
// (an administrator may have moved ProgramData to another drive).
std::wstring WhyUntrusted(HANDLE h, const std::wstring& path, const std::wstring& expected, bool& failed) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    failed = true;
    return path + L": its kind cannot be read: " + ErrorText(GetLastError());
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return path + L" is a junction or symbolic link (a reparse point), so the data folder's rights would be set "
                  L"on another folder. Please remove it and run the installation again.";
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return path + L" is a file, not a folder. Please remove it and run the installation again.";
  // A link the system followed all the same (Wine opens the target of a
  // symbolic link even when asked not to) leads somewhere else.
  const std::wstring reached = FinalPath(h);
  if (!expected.empty() && !reached.empty() && !SamePath(reached, expected))
    return path + L" leads to " + reached + L": it is a junction or symbolic link (a reparse point), so the data "
                  L"folder's rights would be set on another folder. Please remove it and run the installation again.";
  PSID owner = nullptr;
  LocalFreer<PSECURITY_DESCRIPTOR> descriptor;
  const DWORD rc = GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                   nullptr, &descriptor.p);
  if (rc != ERROR_SUCCESS || owner == nullptr) {
    failed = true;
    return path + L": its owner cannot be read: " + ErrorText(rc);
  }
  if (IsSid(owner, WinLocalSystemSid) || IsSid(owner, WinBuiltinAdministratorsSid) || IsInstallingAdministrator(owner))
    return L"";
  return path + L" belongs to " + AccountName(owner) +
         L", not to SYSTEM or the Administrators, and its owner could change its rights afterwards. Please remove "
         L"it (or make the Administrators its owner) and run the installation again.";
}

// Where ProgramData itself leads; "" when it cannot be told.
std::wstring ReachedRoot(const std::wstring& programData) {
  Handle root(CreateFileW(programData.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!root) return L"";
  std::wstring reached = FinalPath(root.get());
  while (!reached.empty() && reached.back() == L'\\') reached.pop_back();
  return reached;
}

struct Level {
  std::wstring path;
  Handle handle;
};

constexpr DWORD kCheckAccess = READ_CONTROL | FILE_READ_ATTRIBUTES;
constexpr DWORD kApplyAccess = READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY;

// Opens and checks the three folders from the top, as far as they exist.
// Returns false with `result` filled when one is refused or unreadable.
bool CheckExisting(const std::wstring& programData, DWORD access, std::vector<Level>& levels,
                   DataFolderResult& result) {
  std::wstring path = programData;
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  std::wstring expected = ReachedRoot(path);
  for (const wchar_t* name : kNames) {
    path += L"\\";
    path += name;
    if (!expected.empty()) expected += std::wstring(L"\\") + name;
    Handle h = OpenWithoutFollowing(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!h) {
      const DWORD err = GetLastError();
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) break;
      result.outcome = DataFolderOutcome::Failed;
      result.message = L"Cannot open " + path + L": " + ErrorText(err);
      return false;
    }
    bool failed = false;
    const std::wstring why = WhyUntrusted(h.get(), path, expected, failed);
    if (!why.empty()) {
      result.outcome = failed ? DataFolderOutcome::Failed : DataFolderOutcome::Refused;
      result.message = why + L" Nothing was changed.";
      return false;
    }
    levels.push_back(Level{path, std::move(h)});
  }
  return true;
}

std::wstring PathOfLevel(const std::wstring& programData, std::size_t level) {
  std::wstring path = programData;
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  for (std::size_t i = 0; i <= level; ++i) path += std::wstring(L"\\") + kNames[i];
  return path;
}

const wchar_t* RightsOfLevel(std::size_t level) { return level + 1 == kNames.size() ? kDataFolderRights : kParentRights; }

// Through the handle, and only on this object: the automatic propagation of
// SetSecurityInfo would walk into what lies inside and rewrite the rights of
// any file hard-linked or folder junctioned there from elsewhere.
DWORD SetRights(HANDLE h, const wchar_t* sddl, SECURITY_INFORMATION protection) {
  LocalFreer<PSECURITY_DESCRIPTOR> descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor.p, nullptr))
    return GetLastError();
  if (!SetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION | protection, descriptor.p)) return GetLastError();
  return ERROR_SUCCESS;
}

// The plain files already inside get what a new file inherits. Anything
// else (a folder, a link, a file with more than one name) is left alone and
// named in the details.
void SetRightsInside(const Level& dataFolder, DataFolderResult& result) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((dataFolder.path + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = dataFolder.path + L"\\" + name;
    Handle h = OpenWithoutFollowing(path, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !GetFileInformationByHandle(h.get(), &info)) {
      result.details += L"Left as it was (cannot be opened): " + path + L"\n";
      continue;
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY) ||
        info.nNumberOfLinks != 1) {
      result.details += L"Left as it was (not a plain file): " + path + L"\n";
      continue;
    }
    const DWORD rc = SetRights(h.get(), kInsideFileRights, UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (rc != ERROR_SUCCESS) result.details += L"Left as it was (" + ErrorText(rc) + L"): " + path + L"\n";
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

std::wstring ProgramDataFolder() {
  wchar_t common[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))) return L"";
  return common;
}

DataFolderResult CheckDataFolder(const std::wstring& programData) {
  DataFolderResult result;
  result.folder = PathOfLevel(programData, kNames.size() - 1);
  std::vector<Level> levels;
  if (!CheckExisting(programData, kCheckAccess, levels, result)) return result;
  result.outcome = DataFolderOutcome::Ready;
  result.message = L"The data folder " + result.folder + L" can be prepared.";
  return result;
}

DataFolderResult PrepareDataFolder(const std::wstring& programData) {
  DataFolderResult result;
  result.folder = PathOfLevel(programData, kNames.size() - 1);
  std::vector<Level> levels;
  if (!CheckExisting(programData, kApplyAccess, levels, result)) return result;

  // What is missing is created with its rights from the start. Someone may
  // have put a folder or link there since the check: it is checked again.
  for (std::size_t i = levels.size(); i < kNames.size(); ++i) {
    const std::wstring path = PathOfLevel(programData, i);
    LocalFreer<PSECURITY_DESCRIPTOR> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(RightsOfLevel(i), SDDL_REVISION_1, &descriptor.p,
                                                              nullptr)) {
      result.outcome = DataFolderOutcome::Failed;
      result.message = L"Cannot build the rights of " + path + L": " + ErrorText(GetLastError());
      return result;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.p, FALSE};
    if (!CreateDirectoryW(path.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS) {
      result.outcome = DataFolderOutcome::Failed;
      result.message = L"Cannot create " + path + L": " + ErrorText(GetLastError());
      return result;
    }
    Handle h = OpenWithoutFollowing(path, kApplyAccess, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!h) {
      result.outcome = DataFolderOutcome::Failed;
      result.message = L"Cannot open " + path + L": " + ErrorText(GetLastError());
      return result;
    }
    bool failed = false;
    std::wstring expected = ReachedRoot(programData);
    for (std::size_t k = 0; k <= i && !expected.empty(); ++k) expected += std::wstring(L"\\") + kNames[k];
    const std::wstring why = WhyUntrusted(h.get(), path, expected, failed);
    if (!why.empty()) {
      result.outcome = failed ? DataFolderOutcome::Failed : DataFolderOutcome::Refused;
      result.message = why;
      return result;
    }
    levels.push_back(Level{path, std::move(h)});
  }

  for (std::size_t i = 0; i < levels.size(); ++i) {
    const DWORD rc = SetRights(levels[i].handle.get(), RightsOfLevel(i), PROTECTED_DACL_SECURITY_INFORMATION);
    if (rc != ERROR_SUCCESS) {
      result.outcome = DataFolderOutcome::Failed;
      result.message = L"Cannot set the rights of " + levels[i].path + L": " + ErrorText(rc);
      return result;
    }
  }
  SetRightsInside(levels.back(), result);
  result.outcome = DataFolderOutcome::Ready;
  result.message = L"Users may work in the data folder " + result.folder;
  return result;
}

}  // namespace orvana::setup
