#pragma once
// An isolated home for a benchmark run, removed afterwards: HOME, the XDG
// folders and the registry folder point inside it, and it holds the records
// and link folders a demo configuration names.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "demo_config.h"
#include "standin_server.h"

struct BenchSandbox {
  std::filesystem::path root;

  explicit BenchSandbox(const std::string& name) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / ("orvana-" + name + "-XXXXXX")).string();
    root = ::mkdtemp(tmpl.data());
    for (const char* d : {"home", "registry", "data", "config", "xdg", "run", "records", "links"})
      fs::create_directories(root / d);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("ORVANA_REGISTRY_DIR", (root / "registry").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "xdg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  }
  // Configures the program as the demo does: the sandbox's records and link
  // folders, the stand-in's login and key, a request every second, the
  // service at baseUrl. Returns the configuration tool's error, "" on success.
  std::string WriteConfig(const std::string& baseUrl) const {
    orvana::demo::DemoConfig c;
    c.recordsFolder = (root / "records").string();
    c.linkFolder = (root / "links").string();
    c.user = orvana::standin::kDefaultUser;
    c.password = orvana::standin::kDefaultPassword;
    c.apiKey = orvana::standin::kDefaultApiKey;
    c.interval = 1;
    c.baseUrl = baseUrl;
    return orvana::demo::WriteDemoConfig(c);
  }
  ~BenchSandbox() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  BenchSandbox(const BenchSandbox&) = delete;
  BenchSandbox& operator=(const BenchSandbox&) = delete;
};
