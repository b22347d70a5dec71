#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>

#include <filesystem>
#include <string>

#include "app/app_context.h"
#include "app/core_api.h"
#include "app/platform/posix_platform.h"

namespace {
namespace fs = std::filesystem;

// Everything lives in a scratch folder, never in the real home.
struct Scratch {
  fs::path root;
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "orvana-bench-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    ::setenv("ORVANA_REGISTRY_DIR", (root / "registry").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

struct Core {
  Scratch scratch;
  orvana::PosixPlatform os{scratch.root.string()};
  orvana::SystemClock clock;
  orvana::NullUi ui;
  orvana::AppContext app{os, clock, ui};
  Core() {
    app.cfg.dataFolder = (scratch.root / "data").string();
    fs::create_directories(app.cfg.dataFolder);
    // A settings branch of realistic size: the program's keys and a few more.
    for (int i = 0; i < 20; ++i) orvana::SaveSetting(app, "key" + std::to_string(i), "value " + std::to_string(i));
  }
};

void BM_WriteLog(benchmark::State& state) {
  Core core;
  const std::string message(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(core.app.WriteLog(message));
}
BENCHMARK(BM_WriteLog)->Arg(80)->Arg(4096);

void BM_GetSetting(benchmark::State& state) {
  Core core;
  for (auto _ : state) benchmark::DoNotOptimize(orvana::GetSetting(core.app, "key19", ""));
}
BENCHMARK(BM_GetSetting);

void BM_SaveSetting(benchmark::State& state) {
  Core core;
  int i = 0;
  for (auto _ : state) orvana::SaveSetting(core.app, "request_timer_time", std::to_string(i++));
}
BENCHMARK(BM_SaveSetting);

// A hand-filled user branch with many keys: every read used to parse the
// whole file and walk its keys; now the file is parsed once per change and
// keys are found by name. Arg: number of keys in the file.
void BM_RegReadLargeHive(benchmark::State& state) {
  Scratch scratch;
  orvana::PosixPlatform os{scratch.root.string()};
  const int keys = static_cast<int>(state.range(0));
  std::string text = "Windows Registry Editor Version 5.00\n";
  for (int i = 0; i < keys; ++i)
    text += "\n[HKEY_CURRENT_USER\\Software\\Vendor\\Key" + std::to_string(i) + "]\n\"Value\"=\"text " +
            std::to_string(i) + "\"\n";
  const fs::path file = orvana::PosixPlatform::HiveFile(orvana::RegRoot::CurrentUser);
  fs::create_directories(file.parent_path());
  FILE* f = std::fopen(file.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  int i = 0;
  for (auto _ : state) {
    const std::string key = "Software\\Vendor\\Key" + std::to_string(i++ % keys);
    benchmark::DoNotOptimize(os.RegRead(orvana::RegRoot::CurrentUser, key, "Value"));
  }
}
BENCHMARK(BM_RegReadLargeHive)->Arg(100)->Arg(10000);

void BM_ScrambleRoundTrip(benchmark::State& state) {
  Core core;
  for (auto _ : state)
    benchmark::DoNotOptimize(orvana::DecodeSetting(core.app, orvana::EncodeSetting(core.app, "praxis.user@example.org")));
}
BENCHMARK(BM_ScrambleRoundTrip);

}  // namespace

BENCHMARK_MAIN();
