// OrvanaRK: writes the records folder and the autostart entry on behalf of
// the settings page. It runs elevated, so it acts only on the three command
// lines it knows and refuses everything else.
#include <cstdio>
#include <string>

#include "app/core_api.h"
#include "app/platform/platform.h"
#include "companion/autostart.h"
#include "companion/command.h"
#include "companion/parameter.h"
#ifdef _WIN32
#include "app/platform/dll_search_win.h"
#endif

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kRefused = 2;

int Apply(const orvana::companion::Command& command, std::string& error) {
  using orvana::companion::CommandKind;
  auto os = orvana::CreatePlatform();
  switch (command.kind) {
    case CommandKind::RecordsFolder: {
      const int32_t status = os->RegWriteText(orvana::RegRoot::LocalMachine, orvana::kKeyFileSystem,
                                              "RecordsFolder", command.path);
      if (status != 0) error = "writing RecordsFolder failed with status " + std::to_string(status);
      return status;
    }
    case CommandKind::AutostartOn:
      return orvana::companion::WriteAutostartEntry(*os, command.path, error);
    case CommandKind::AutostartOff:
      return orvana::companion::RemoveAutostartEntry(*os, error);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Elevated: a DLL planted beside it would run as administrator.
  orvana::LoadDllsFromSystem32Only();
#endif
  try {
    const auto parameter = orvana::companion::TakeParameter(argc, argv);
    if (!parameter) {
      std::fprintf(stderr, "OrvanaRK: expects exactly one parameter: refused\n");
      return kRefused;
    }
    const auto parsed = orvana::companion::ParseCommand(*parameter);
    if (!parsed.command) {
      std::fprintf(stderr, "OrvanaRK: %s\n", parsed.error.c_str());
      return kRefused;
    }
    std::string error;
    if (Apply(*parsed.command, error) != 0) {
      std::fprintf(stderr, "OrvanaRK: %s\n", error.c_str());
      return kFailed;
    }
    return kDone;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "OrvanaRK: %s\n", e.what());
    return kFailed;
  }
}
