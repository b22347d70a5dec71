// orvana-standin as a program: flags, the port file, answers, and a clean end
// on SIGTERM.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "service/curl_transport.h"
#include "standin_server.h"
#include "support/test_env.h"

namespace orvana::standin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// ORVANA_BIN_DIR wins when set. Otherwise the program is looked for beside the running test
// binary, found through /proc/self/exe.
fs::path StandinProgram() {
  if (const char* dir = std::getenv("ORVANA_BIN_DIR")) return fs::path(dir) / "orvana-standin";
  return fs::read_symlink("/proc/self/exe").parent_path() / "orvana-standin";
}

class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    std::vector<char*> argv;
    const std::string path = StandinProgram().string();
    argv.push_back(const_cast<char*>(path.c_str()));
    // The argv pointers point into `path` and the by-value `args`, which stay alive until execv in
    // the child, since both happen inside this constructor.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::freopen("/dev/null", "w", stdout);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
  }
  // Wait sets pid_ to -1, so a program that was already reaped is not killed again here.
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Exit status after SIGTERM, or -1.
  int Terminate() {
    ::kill(pid_, SIGTERM);
    return Wait();
  }
  // Exit status once it ends by itself, or -1.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// Polls up to 500 times at 10 ms, about 5 s. A missing, partly written or zero port just retries,
// and 0 means it never appeared.
int WaitForPort(const fs::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    int port = 0;
    if (in >> port && port > 0) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

TEST(StandinProgram, ServesUntilTerminated) {
  test::TestEnv env;
  const fs::path portFile = env.Root() / "port";
  Program p({"--port-file", portFile.string(), "--user", "u", "--password", "p", "--api-key", "k", "--recordings",
             "3", "--state", "1", "--msg", "Daten", "--fault", "pdf:status=404"});
  const int port = WaitForPort(portFile);
  ASSERT_GT(port, 0);
  CurlTransport transport;
  HttpRequest r;
  r.url = "http://127.0.0.1:" + std::to_string(port) + "/webservice/api/v1/recordings/ticker?api_key=k";
  r.headers = {{"Authorization", "Basic " + Base64("u:p")}};
  HttpResponse answer = transport.Get(r);
  EXPECT_EQ(answer.status, 200);
  EXPECT_THAT(answer.body, HasSubstr("{\"result\":{\"state\":1,\"msg\":\"Daten\",\"data\":[{"));
  r.url = "http://127.0.0.1:" + std::to_string(port) + "/webservice/download/pdf/1?api_key=k";
  EXPECT_EQ(transport.Get(r).status, 404);
  EXPECT_EQ(p.Terminate(), 0);
  EXPECT_FALSE(fs::exists(portFile));
}

TEST(StandinProgram, RefusesUnknownFlags) {
  Program p({"--no-such-flag"});
  // An unknown flag must end the program by itself with exit status 2.
  EXPECT_EQ(p.Wait(), 2);
}

}  // namespace
}  // namespace orvana::standin
