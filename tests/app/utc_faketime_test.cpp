// GetUtcTimestamp against the system's own UTC, with the clock pinned by
// libfaketime at the seconds around both daylight-saving switches of
// Europe/Berlin and of America/New_York, and with TZ naming each zone. The
// probe reads the program's stamp, the system's UTC and the local time in
// one process; the local time shows that the switch was really crossed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace orvana {
namespace {

#ifndef ORVANA_FAKETIME_LIBRARY
#define ORVANA_FAKETIME_LIBRARY ""
#endif

// The probe's three lines, run with the clock frozen at `utc` and TZ=zone.
std::vector<std::string> Probe(const std::string& zone, const std::string& utc) {
  std::tm tm{};
  if (!strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) return {"bad row " + utc};
  const std::string epoch = std::to_string(static_cast<long long>(timegm(&tm)));
  // The environment goes to the child only.
  const std::string command = "env LD_PRELOAD='" + std::string(ORVANA_FAKETIME_LIBRARY) +
                              "' FAKETIME_FMT=%s FAKETIME=" + epoch + " FAKETIME_NO_CACHE=1 TZ='" + zone + "' '" +
                              ORVANA_UTC_STAMP_PROBE + "'";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return {"probe not started"};
  std::vector<std::string> lines;
  char buf[256];
  while (fgets(buf, sizeof buf, out)) {
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  const int status = pclose(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) lines.push_back("probe exit " + std::to_string(status));
  return lines;
}

TEST(UtcUnderFakeTime, TheStampIsTheSystemsUtcAroundEverySwitch) {
  if (std::string(ORVANA_FAKETIME_LIBRARY).empty() || access(ORVANA_FAKETIME_LIBRARY, R_OK) != 0)
    GTEST_SKIP() << "libfaketime is not installed (Debian package faketime, see scripts/install-deps.sh)";
  struct Row {
    const char* zone;
    const char* utc;    // the pinned instant, and the stamp expected
    const char* local;  // what the zone makes of it
  } rows[] = {
      // Berlin, spring: 02:00 CET becomes 03:00 CEST at 01:00 UTC.
      {"Europe/Berlin", "2026-03-29 00:59:58", "2026-03-29 01:59:58 CET"},
      {"Europe/Berlin", "2026-03-29 00:59:59", "2026-03-29 01:59:59 CET"},
      {"Europe/Berlin", "2026-03-29 01:00:00", "2026-03-29 03:00:00 CEST"},
      {"Europe/Berlin", "2026-03-29 01:00:01", "2026-03-29 03:00:01 CEST"},
      // The UTC wall time the week picker shows then, a local time that does not exist.
      {"Europe/Berlin", "2026-03-29 02:30:00", "2026-03-29 04:30:00 CEST"},
      // Berlin, autumn: 03:00 CEST becomes 02:00 CET at 01:00 UTC; 02:30 local happens twice.
      {"Europe/Berlin", "2026-10-25 00:30:00", "2026-10-25 02:30:00 CEST"},
      {"Europe/Berlin", "2026-10-25 00:59:59", "2026-10-25 02:59:59 CEST"},
      {"Europe/Berlin", "2026-10-25 01:00:00", "2026-10-25 02:00:00 CET"},
      {"Europe/Berlin", "2026-10-25 01:00:01", "2026-10-25 02:00:01 CET"},
      {"Europe/Berlin", "2026-10-25 01:30:00", "2026-10-25 02:30:00 CET"},
      // New York, spring and autumn.
      {"America/New_York", "2026-03-08 06:59:59", "2026-03-08 01:59:59 EST"},
      {"America/New_York", "2026-03-08 07:00:00", "2026-03-08 03:00:00 EDT"},
      {"America/New_York", "2026-11-01 05:59:59", "2026-11-01 01:59:59 EDT"},
      {"America/New_York", "2026-11-01 06:00:00", "2026-11-01 01:00:00 EST"},
      // Across midnight and the year's end.
      {"America/New_York", "2027-01-01 03:00:00", "2026-12-31 22:00:00 EST"},
      {"UTC", "2026-03-29 01:00:00", "2026-03-29 01:00:00 UTC"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.zone) + " " + r.utc);
    const auto lines = Probe(r.zone, r.utc);
    ASSERT_EQ(lines.size(), 3u) << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(lines[2], r.local) << "libfaketime or the zone did not take";
    EXPECT_EQ(lines[1], r.utc);
    EXPECT_EQ(lines[0], lines[1]) << "the stamp differs from the system's UTC";
  }
}

}  // namespace
}  // namespace orvana
