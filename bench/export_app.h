#pragma once
// The configuration the export benchmarks give their program: every folder
// below one fresh directory, the stand-in's login and PDF address, INI files
// and shortcuts both on.
#include <filesystem>
#include <string>

#include "app/app_context.h"
#include "standin_server.h"

namespace orvana::bench {

inline void ConfigureExport(AppContext& app, const std::filesystem::path& dir, const std::string& pdfDownloadUrl) {
  app.cfg.dataFolder = (dir / "data").string();
  app.cfg.pdfFolder = (dir / "pdf").string();
  app.cfg.linkFolder = (dir / "links").string();
  app.cfg.databaseFile = (dir / "data.db").string();
  app.cfg.pdfDownloadUrl = pdfDownloadUrl;
  app.cfg.userName = standin::kDefaultUser;
  app.cfg.password = standin::kDefaultPassword;
  app.cfg.apiKey = standin::kDefaultApiKey;
  app.cfg.timeZone = "60";
  app.cfg.iniEnabled = 1;
  app.cfg.shortcutEnabled = 1;
}

}  // namespace orvana::bench
