// orvana-demo-setup: writes the registry values and settings OrvanaIF needs
// to run against a service, into the stores that HOME, XDG_* and
// ORVANA_REGISTRY_DIR name. The login is stored scrambled, as the program
// itself stores it. On Windows the arguments and the environment are read as
// UTF-16 and carried on as UTF-8, so no letter outside the ANSI code page is lost.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "demo_config.h"

#ifdef _WIN32
#include <windows.h>

#include "app/platform/text_win.h"
#endif

namespace {

const char* kUsage =
    "usage: orvana-demo-setup --records-folder DIR --link-folder DIR --base-url URL\n"
    "                         [--user U] [--password P] [--api-key K] [--interval SECONDS]\n"
    "                         [--ini 0|1] [--lnk 0|1]\n"
    "The login is read from ORVANA_DEMO_USER / ORVANA_DEMO_PASSWORD when the\n"
    "options are not given, so it need not appear in a process list.\n";

int Fail(const std::string& message) {
  std::cerr << "orvana-demo-setup: " << message << "\n" << kUsage;
  return 2;
}

bool ReadSwitch(const std::string& v, bool& out) {
  if (v != "0" && v != "1") return false;
  out = v == "1";
  return true;
}

std::string EnvOr(const char* name, const std::string& fallback) {
#ifdef _WIN32
  const std::wstring wide = orvana::to_wide(name);
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) return fallback;
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  if (got >= n) return fallback;
  value.resize(got);
  return orvana::to_utf8(value);
#else
  const char* v = std::getenv(name);
  return v ? std::string(v) : fallback;
#endif
}

// The arguments after the program's name, UTF-8.
int Run(const std::vector<std::string>& args) {
  orvana::demo::DemoConfig c;
  c.user = EnvOr("ORVANA_DEMO_USER", "");
  c.password = EnvOr("ORVANA_DEMO_PASSWORD", "");
  const std::size_t argc = args.size();
  for (std::size_t i = 0; i < argc; ++i) {
    const std::string a = args[i];
    if (a == "--help" || a == "-h") return std::cout << kUsage, 0;
    if (i + 1 >= argc) return Fail("missing value or unknown option " + a);
    const std::string v = args[++i];
    if (a == "--records-folder") c.recordsFolder = v;
    else if (a == "--link-folder") c.linkFolder = v;
    else if (a == "--base-url") c.baseUrl = v;
    else if (a == "--user") c.user = v;
    else if (a == "--password") c.password = v;
    else if (a == "--api-key") c.apiKey = v;
    else if (a == "--interval") {
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (!end || *end || n < 0 || n > 32767) return Fail("interval must be 0..32767 seconds");
      c.interval = static_cast<int>(n);
    } else if (a == "--ini") {
      if (!ReadSwitch(v, c.writeIni)) return Fail("--ini takes 0 or 1");
    } else if (a == "--lnk") {
      if (!ReadSwitch(v, c.writeLnk)) return Fail("--lnk takes 0 or 1");
    } else return Fail("unknown option " + a);
  }
  if (c.recordsFolder.empty() || c.linkFolder.empty() || c.baseUrl.empty())
    return Fail("--records-folder, --link-folder and --base-url are required");
  const std::string error = orvana::demo::WriteDemoConfig(c);
  if (!error.empty()) {
    std::cerr << "orvana-demo-setup: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(orvana::to_utf8(argv[i]));
  return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
