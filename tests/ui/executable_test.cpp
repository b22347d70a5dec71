// The OrvanaIF program itself, started as a child process on the offscreen
// platform inside the test's temporary home.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "sync/request_fixture.h"

extern char** environ;

namespace orvana::test {
namespace {

const std::string kEnd = std::string(48, '#') + "end";

class ExecutableTest : public ::testing::Test {
 protected:
  pid_t pid = -1;

  void TearDown() override {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  void Start() {
    // The program is built beside this test program.
    std::string exe = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "OrvanaIF").string();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char* argv[] = {exe.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
  }

  // Exit status once the child ended within the limit, -1 otherwise.
  int WaitExit(std::chrono::seconds limit) {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  bool WaitForLog(World& w, const std::string& line, std::chrono::seconds limit) {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      if (w.LogHas(line)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static bool EndsWithClosingLines(const std::string& log) {
    auto at = log.rfind("OrvanaIF Application closed manually");
    return at != std::string::npos && log.size() >= kEnd.size() &&
           log.compare(log.size() - kEnd.size(), kEnd.size(), kEnd) == 0 && log.find(kEnd, at) != std::string::npos;
  }
};

TEST_F(ExecutableTest, SigtermClosesLikeCloseWithStatusZero) {
  World w("0");
  Start();
  ASSERT_TRUE(WaitForLog(w, "OrvanaIF Starting Gui-Element HIDDEN", std::chrono::seconds(20)));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(std::chrono::seconds(20)), 0);
  EXPECT_TRUE(EndsWithClosingLines(w.Log())) << w.Log();
}

TEST_F(ExecutableTest, ExitsByItselfAfterTheGivenNumberOfRequests) {
  World w("1");
  for (const auto& r : Recordings(2)) w.server.AddRecording(r);
  ::setenv("ORVANA_EXIT_AFTER_REQUESTS", "2", 1);
  Start();
  ::unsetenv("ORVANA_EXIT_AFTER_REQUESTS");
  EXPECT_EQ(WaitExit(std::chrono::seconds(30)), 0);
  EXPECT_EQ(w.CountPath("/recordings/ticker") + w.CountPath("/recordings/ticker/week"), 2);
  EXPECT_TRUE(EndsWithClosingLines(w.Log())) << w.Log();
}

// Headless, nobody could click a refusal box away: the second start must still
// end by itself with its log line instead of waiting for ever.
TEST_F(ExecutableTest, SecondInstanceIsRefusedWithoutADisplay) {
  World w("0");
  Start();
  ASSERT_TRUE(WaitForLog(w, "OrvanaIF Starting Gui-Element HIDDEN", std::chrono::seconds(20)));
  const pid_t first = pid;
  Start();
  EXPECT_EQ(WaitExit(std::chrono::seconds(20)), 1);
  EXPECT_TRUE(w.LogHas("OrvanaIF application is already running..., closing new instance.")) << w.Log();
  pid = first;
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(std::chrono::seconds(20)), 0);
}

}  // namespace
}  // namespace orvana::test
