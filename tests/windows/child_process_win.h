#pragma once
// Another process of the test program in one of its child modes
// (windows_main.cpp), ended by the test or when it goes out of scope.
#include <string>

#include "wine_fixture.h"

namespace orvana::wintest {

struct Child {
  PROCESS_INFORMATION pi{};
  HANDLE output = nullptr;  // read end of its stdout, when asked for
  ~Child() {
    if (pi.hProcess) {
      TerminateProcess(pi.hProcess, 9);
      WaitForSingleObject(pi.hProcess, 10000);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    if (output) CloseHandle(output);
  }
  bool Start(const std::wstring& commandLine, bool captureOutput) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    if (captureOutput) {
      if (!CreatePipe(&output, &writeEnd, &sa, 0)) return false;
      SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdOutput = writeEnd;
      si.hStdError = writeEnd;
      si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    std::wstring line = commandLine;
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, captureOutput, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &si, &pi);
    if (writeEnd) CloseHandle(writeEnd);
    return ok;
  }
  // Reads its output until `text` came (or it ended).
  bool WaitForOutput(const std::string& text) {
    std::string seen;
    char buf[256];
    DWORD got = 0;
    while (seen.find(text) == std::string::npos && ReadFile(output, buf, sizeof buf, &got, nullptr) && got > 0)
      seen.append(buf, got);
    return seen.find(text) != std::string::npos;
  }
  DWORD Wait() {
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }
};

}  // namespace orvana::wintest
