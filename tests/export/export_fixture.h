#pragma once
// A workstation for the export tests: an isolated home, a pinned clock, a
// data folder for the log, and empty link and PDF folders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/platform/platform.h"
#include "formats/json.h"
#include "support/test_env.h"

namespace orvana::test {

class ExportFixture : public ::testing::Test {
 protected:
  ExportFixture() {
    app.cfg.dataFolder = env.MakeDir("appdata").string();
    linkDir = env.MakeDir("links");
    pdfDir = env.MakeDir("records/Orvana/PDF");
    app.cfg.linkFolder = linkDir.string();
    app.cfg.pdfFolder = pdfDir.string();
  }

  // Messages of the event log without their time stamps, oldest first.
  std::vector<std::string> LogMessages() const {
    return SplitLogEntries(ReadFile(app.log.Path()));
  }

  // Names of the files in a folder, sorted.
  static std::vector<std::string> FileNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The DB dictionary as the diagnostics dialog gets it back from stored JSON.
  static DictionaryPtr DictFromJson(const std::string& json) {
    JsonValue v = ParseJson(json);
    return v.IsDictionary() ? v.AsDictionary() : Dictionary::Create();
  }

  TestEnv env;
  std::unique_ptr<Platform> os = CreatePlatform();
  FixedClock clock{DateTime{2020, 11, 18, 7, 5, 9}};
  NullUi ui;
  AppContext app{*os, clock, ui};
  std::filesystem::path linkDir;
  std::filesystem::path pdfDir;
};

// The DB dictionary of the documented example recording (base id 4711).
inline const char* kExampleDbJson = R"({
  "torsoid": 1001, "type": "Thermodesinfektor", "serial": "SN-42", "cycle": 1234,
  "name": "Thermo 1", "program": "Vario TD", "outcome": "ok",
  "start": "2020-11-18 07:05:09", "end": "2020-11-18 08:10:00", "duration": 65,
  "baseid": "4711", "process": "ok", "release": "yes", "user": "Schwester Anna",
  "timestamp": "2020-11-18T08:15:00", "notes": "Beladung geprüft",
  "userfields": [[{"lbl": "Temperatur", "val": 134}], [{"lbl": "Charge", "val": "A7"}]]
})";

// Runs a program with its arguments (no shell) and returns what it printed.
inline std::string RunProgram(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

// A field of lnkinfo's report ("Local path", "Relative path", ...); "" when absent.
inline std::string LnkInfoField(const std::filesystem::path& lnk, const std::string& field) {
  const std::string report = RunProgram({"lnkinfo", lnk.string()});
  std::size_t pos = report.find("\t" + field + "\t");
  if (pos == std::string::npos) return {};
  pos = report.find(": ", pos);
  const std::size_t end = report.find('\n', pos);
  return report.substr(pos + 2, end - pos - 2);
}

}  // namespace orvana::test
