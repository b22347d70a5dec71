/*
 * Gives the Windows tests a real workstation that is wiped before each test, plus the helpers they
 * share: UTF-8 path conversion, running a child process with its output captured, and reading
 * files and log messages. SetUp calls WipeProgramState only when ORVANA_DISPOSABLE_PROFILE is
 * exactly "1". It then creates a fresh per-test folder in work, which TearDown removes.
 * ConfigureExport fills records and links before it writes the service configuration into app.
 */
#include "wine_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/native_path.h"
#include "app/platform/text_win.h"

namespace orvana::wintest {
namespace fs = std::filesystem;

std::string Utf8Of(const fs::path& p) { return WideToUtf8(p.wstring()); }
fs::path PathOf(const std::string& utf8) { return fs::path(Utf8ToWide(utf8)); }

// The child inherits one pipe's write end for both stdout and stderr. If the pipe or the process
// cannot be created, the result keeps its default exit code and empty output.
ProcessResult RunProcess(const std::wstring& commandLine) {
  ProcessResult result;
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return result;
  // The read end stays in this process. If the child inherited it, the pipe would never report the
  // end of output.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring line = commandLine;
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  // Closing the parent's write end at once leaves the child as the only writer. ReadFile then
  // fails or reads zero bytes when the child exits, which ends the loop.
  CloseHandle(writeEnd);
  if (started) {
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) result.output.append(buf, got);
    // Output is drained before the wait, so a child that fills the pipe cannot block. The wait is
    // capped at 60 seconds.
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(readEnd);
  return result;
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> LogMessages(const fs::path& logFile) {
  const std::string text = ReadBytes(logFile);
  std::vector<std::string> out;
  std::size_t pos = 0;
  // Each entry is the text after a CRLF up to the next CRLF. For example, "2020-11-18 07:05:09:
  // Sent" has a 21-character stamp and yields "Sent"; a shorter entry is kept whole.
  while ((pos = text.find("\r\n", pos)) != std::string::npos) {
    pos += 2;
    const std::size_t end = text.find("\r\n", pos);
    std::string entry = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    out.push_back(entry.size() >= 21 ? entry.substr(21) : entry);  // "2020-11-18 07:05:09: "
  }
  return out;
}

fs::path ProgramDir() {
  wchar_t buf[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
  return fs::path(buf).parent_path();
}

void WipeProgramState() {
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\VB and VBA Program Settings\\OrvanaIF");
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Norvadex");
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Norvadex");
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    RegDeleteKeyValueA(root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "OrvanaIF");
  }
  WinPlatform os;
  const std::string common = os.SpecialFolderPath(35, false);
  std::error_code ec;
  // The removal ignores its error, so a folder that is already gone is not a failure.
  if (!common.empty()) fs::remove_all(PathOf(common) / "Norvadex", ec);
}

void WineFixture::SetUp() {
  const char* allowed = std::getenv("ORVANA_DISPOSABLE_PROFILE");
  // GTEST_SKIP returns from SetUp, so without the variable nothing is wiped and the test body does
  // not run.
  if (!allowed || std::string(allowed) != "1") {
    GTEST_SKIP() << "set ORVANA_DISPOSABLE_PROFILE=1 in a throw-away Wine prefix to run these tests";
  }
  WipeProgramState();
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Suite and test name keep each test's folder apart, and removing the folder first drops
  // leftovers from an earlier run.
  work = fs::path(temp) / (std::string("orvana-") + info->test_suite_name() + "-" + info->name());
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work);
}

void WineFixture::TearDown() {
  std::error_code ec;
  if (!work.empty()) fs::remove_all(IoPath(Utf8Of(work)), ec);  // long test folders too
}

fs::path WineFixture::DataFolder() const {
  WinPlatform probe;
  return PathOf(probe.SpecialFolderPath(35, false)) / "Norvadex" / "Kuvo" / "OrvanaIF";
}

fs::path WineFixture::MakeDir(const std::string& name) const {
  const fs::path p = work / name;
  fs::create_directories(p);
  return p;
}

void WineFixture::ConfigureExport(const std::string& base) {
  records = MakeDir("records");
  links = MakeDir("links");
  WriteServiceConfiguration(app, base, records, links, "10");
}

}  // namespace orvana::wintest
