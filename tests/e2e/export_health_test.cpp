// What IT sees when exports stop, from outside the real program: status.json
// after each run and the syslog datagrams a listener of the test receives,
// while the stand-in switches between healthy, 401, dropped connections,
// garbage and an unreachable link folder. Each run is one timed request.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/test_env.h"

namespace orvana::e2e {
namespace {

using standin::Fault;
using standin::FaultSpec;
using standin::Route;

// "<12>Mar 10 12:00:00 OrvanaIF[4711]: text" -> "<12>text"
std::vector<std::string> PriorityAndText(const std::vector<std::string>& datagrams) {
  static const std::regex line(R"(^(<\d+>)[A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d OrvanaIF\[\d+\]: (.*)$)");
  std::vector<std::string> out;
  for (const auto& d : datagrams) {
    std::smatch m;
    out.push_back(std::regex_match(d, m, line) ? m[1].str() + m[2].str() : "unreadable: " + d);
  }
  return out;
}

struct Health {
  std::string state, kind, failingSince, lastSuccess;
  long failures = -1, stored = -1;
  bool running = true;
};

Health ReadStatus(const fs::path& file) {
  const std::string text = test::ReadFile(file);
  Health h;
  auto field = [&](const char* name) {
    std::smatch m;
    const std::regex re(std::string("\"") + name + R"(":("[^"]*"|null|true|false|-?\d+))");
    return std::regex_search(text, m, re) ? m[1].str() : std::string("missing");
  };
  h.state = field("state");
  h.kind = field("kind");
  h.failingSince = field("failing_since");
  h.lastSuccess = field("last_success");
  h.failures = std::stol(field("consecutive_failures"));
  h.stored = std::stol(field("recordings_stored"));
  h.running = field("running") == "true";
  return h;
}

TEST(ExportHealthE2e, StatusFileAndSyslogFollowTheServiceThroughItsFaults) {
  World w;
  ASSERT_EQ(w.Configure(), "");
  SyslogListener syslog(w.env.Root() / "syslog.sock");
  ASSERT_TRUE(syslog.Bound());
  const Env env = {{"ORVANA_SYSLOG_SOCKET", (w.env.Root() / "syslog.sock").string()},
                   {"ORVANA_EXIT_AFTER_REQUESTS", "1"}};
  const fs::path status = w.DataFolder() / "status.json";
  auto run = [&] {
    Process p;
    EXPECT_TRUE(w.StartProgram(p, env));
    EXPECT_EQ(p.Wait(60s), 0);
    return ReadStatus(status);
  };
  const std::string iso = R"("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")";

  Health h = run();  // healthy
  EXPECT_EQ(h.state, "\"working\"");
  EXPECT_EQ(h.kind, "null");
  EXPECT_EQ(h.failures, 0);
  EXPECT_EQ(h.stored, 6);
  EXPECT_FALSE(h.running);
  EXPECT_TRUE(std::regex_match(h.lastSuccess, std::regex(iso))) << h.lastSuccess;
  EXPECT_EQ(PriorityAndText(syslog.Drain()),
            (std::vector<std::string>{"<14>OrvanaIF V1.0.2 started", "<14>OrvanaIF V1.0.2 closed"}));

  w.server.SetCredentials("someone", "else", standin::kDefaultApiKey);  // HTTP 401
  h = run();
  EXPECT_EQ(h.state, "\"failing\"");
  EXPECT_EQ(h.kind, "\"login\"");
  EXPECT_EQ(h.failures, 1);
  const std::string since = h.failingSince;
  EXPECT_TRUE(std::regex_match(since, std::regex(iso))) << since;
  std::vector<std::string> lines = PriorityAndText(syslog.Drain());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "<12>Exports have stopped: login refused: the service refuses the login");

  w.server.SetCredentials(standin::kDefaultUser, standin::kDefaultPassword, standin::kDefaultApiKey);
  w.server.SetFault(Route::Any, FaultSpec{.kind = Fault::Drop});  // connections cut: service down
  h = run();
  EXPECT_EQ(h.kind, "\"service\"");
  EXPECT_EQ(h.failures, 2);
  EXPECT_EQ(h.failingSince, since);  // carried over the restart
  lines = PriorityAndText(syslog.Drain());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("<14>OrvanaIF V1.0.2 started; exports stopped since ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "<12>Exports have stopped: service not reachable: the service cannot be reached");

  w.server.SetFault(Route::Any, FaultSpec{.kind = Fault::Garbage});
  h = run();
  EXPECT_EQ(h.kind, "\"answer\"");
  EXPECT_EQ(h.failures, 3);

  w.server.ClearFaults();
  w.server.AddRecording(MakeRecording(900001, "900001"));
  w.server.AddRecording(MakeRecording(900002, "900002"));
  // A file where the share should be: the program can neither reach nor create it.
  fs::remove_all(w.LinkFolder());
  { std::ofstream(w.LinkFolder()) << "not a folder"; }
  h = run();
  EXPECT_EQ(h.kind, "\"files\"");
  EXPECT_EQ(h.failures, 4);
  EXPECT_EQ(h.stored, 6);  // both new recordings held back
  // JSON text writes "/" as "\/".
  const std::string message = std::regex_replace(test::ReadFile(status), std::regex(R"(\\/)"), "/");
  EXPECT_NE(message.find("\"message\":\"files cannot be written: the link folder " + w.LinkFolder().string()),
            std::string::npos)
      << message;
  syslog.Drain();

  fs::remove(w.LinkFolder());
  fs::create_directories(w.LinkFolder());
  h = run();
  EXPECT_EQ(h.state, "\"working\"");
  EXPECT_EQ(h.kind, "null");
  EXPECT_EQ(h.failingSince, "null");
  EXPECT_EQ(h.failures, 0);
  EXPECT_EQ(h.stored, 8);
  lines = PriorityAndText(syslog.Drain());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "<14>Exports are running again; 2 recordings caught up");
  // The file a reader sees is whole; no temporary copy is left.
  EXPECT_FALSE(fs::exists(w.DataFolder() / "status.json.~"));
  std::cout << "status.json: " << fs::file_size(status) << " bytes\n";
}

}  // namespace
}  // namespace orvana::e2e
