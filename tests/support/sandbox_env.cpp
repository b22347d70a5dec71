// Linked into every test program: before any test runs, HOME, XDG_* and
// ORVANA_REGISTRY_DIR point into the build tree, so no test can ever reach
// the real home or the machine's registry files, whatever ctest passes on.
// Fixtures (TestEnv) narrow them further to a fresh folder per test.
// On Windows the registry and the folders are the system's own; nothing to do.
#ifndef _WIN32
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void SetVar(const char* name, const std::string& value, bool overwrite) {
  ::setenv(name, value.c_str(), overwrite ? 1 : 0);
}

struct Sandbox {
  Sandbox() {
    const std::filesystem::path root = ORVANA_TEST_SANDBOX_DIR;
    std::error_code ec;
    for (const char* sub : {"home", "config", "data", "run", "xdg", "registry"})
      std::filesystem::create_directories(root / sub, ec);
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    SetVar("HOME", (root / "home").string(), true);
    SetVar("XDG_CONFIG_HOME", (root / "config").string(), true);
    SetVar("XDG_DATA_HOME", (root / "data").string(), true);
    SetVar("XDG_RUNTIME_DIR", (root / "run").string(), true);
    SetVar("XDG_CONFIG_DIRS", (root / "xdg").string(), true);
    SetVar("ORVANA_REGISTRY_DIR", (root / "registry").string(), true);
    // The program's syslog entries go to a socket nobody listens on, unless a
    // test starts its own listener; the machine's journal never sees them.
    SetVar("ORVANA_SYSLOG_SOCKET", (root / "run" / "no-syslog").string(), true);
    // Callers that need a real display (screenshots under Xvfb) set these themselves.
    SetVar("QT_QPA_PLATFORM", "offscreen", false);
    SetVar("ORVANA_BIN_DIR", ORVANA_TEST_BIN_DIR, false);
    SetVar("ORVANA_SOURCE_DIR", ORVANA_TEST_SOURCE_DIR, false);
  }
};

const Sandbox sandbox;

}  // namespace
#endif
