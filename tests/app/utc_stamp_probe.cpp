// Prints, one per line, what the program stamps as UTC (GetUtcTimestamp on
// the system clock), the system's own UTC and the local time with its zone,
// each read in this one process. Run under libfaketime by
// utc_faketime_test.cpp, which pins the clock the three readings share.
#include <time.h>

#include <cstdio>
#include <string>

#include "app/app_context.h"
#include "app/clock.h"
#include "app/core_api.h"
#include "app/platform/platform.h"
#include "app/ui_port.h"

namespace {

std::string Text(const std::tm& tm, const char* format) {
  char buf[64];
  return std::strftime(buf, sizeof buf, format, &tm) ? buf : "";
}

}  // namespace

int main() {
  const auto os = orvana::CreatePlatform();
  orvana::SystemClock clock;
  orvana::NullUi ui;
  orvana::AppContext app{*os, clock, ui};
  const std::string stamp = orvana::GetUtcTimestamp(app);
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 2;
  std::tm utc{}, local{};
  gmtime_r(&now.tv_sec, &utc);
  localtime_r(&now.tv_sec, &local);
  std::printf("%s\n%s\n%s\n", stamp.c_str(), Text(utc, "%Y-%m-%d %H:%M:%S").c_str(),
              Text(local, "%Y-%m-%d %H:%M:%S %Z").c_str());
  return 0;
}
