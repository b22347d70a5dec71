// orvana_export_sample <base folder> <out folder>: writes the example
// recording's INI file and shortcut below the base folder with the Linux
// build and copies them to out/sample.ini and out/sample.lnk.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/clock.h"
#include "app/platform/platform.h"
#include "app/ui_port.h"
#include "export_sample.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvana_export_sample <base folder> <out folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  auto os = orvana::CreatePlatform();
  orvana::FixedClock clock{orvana::DateTime{2020, 11, 18, 7, 5, 9}};
  orvana::NullUi ui;
  orvana::AppContext app{*os, clock, ui};
  app.cfg.dataFolder = argv[1];
  const auto sample = orvana::test::WriteExportSample(app, argv[1]);
  if (sample.iniFile.empty() || sample.lnkFile.empty()) {
    std::fprintf(stderr, "orvana_export_sample: the writers wrote nothing (see %s)\n", app.log.Path().c_str());
    return 1;
  }
  fs::create_directories(argv[2]);
  fs::copy_file(sample.iniFile, fs::path(argv[2]) / "sample.ini", fs::copy_options::overwrite_existing);
  fs::copy_file(sample.lnkFile, fs::path(argv[2]) / "sample.lnk", fs::copy_options::overwrite_existing);
  std::ofstream(fs::path(argv[2]) / "base.txt") << argv[1] << "\n";
  std::ofstream(fs::path(argv[2]) / "lnkname.txt") << fs::path(sample.lnkFile).filename().string();
  return 0;
}
