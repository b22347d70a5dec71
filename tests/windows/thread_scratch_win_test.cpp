// Every request's worker parses the service's answer and then ends, while
// the program goes on. What the parser keeps per thread must be destroyed
// whole when such a thread ends, not read back from freed memory.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "formats/json.h"
#include "formats/thread_scratch.h"

namespace orvana {
namespace {

std::atomic<int> g_destroyed{0};

struct Counted {
  std::vector<std::string> held{std::string(1000, 'x'), std::string(1000, 'y')};
  ~Counted() {
    if (held.size() == 2 && held[0] == std::string(1000, 'x')) ++g_destroyed;
  }
};

TEST(ThreadScratchWin, EachThreadsObjectIsDestroyedWholeWhenItsThreadEnds) {
  g_destroyed = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { ThreadScratch<Counted>().held.reserve(4); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_destroyed.load(), 8);
}

TEST(ThreadScratchWin, AnswersParsedOnThreadsThatEndLeaveTheNextParseIntact) {
  // Objects with many members and a syntax error: the parser keeps room and
  // messages on the thread.
  std::string answer = R"({"state":1,"data":[)";
  for (int i = 0; i < 300; ++i) {
    if (i) answer += ',';
    answer += R"({"id":)" + std::to_string(i) + R"(,"a":1,"b":2,"c":3,"d":{"e":[1,2,3]},"f":tru})";
  }
  answer += "]}";
  for (int round = 0; round < 4; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&] {
        const JsonValue tree = ParseJson(answer);
        EXPECT_TRUE(tree.IsDictionary());
        EXPECT_FALSE(ParserErrors().empty());
      });
    }
    for (auto& t : threads) t.join();
  }
  const JsonValue tree = ParseJson(R"({"state":2,"data":[]})");
  EXPECT_TRUE(tree.IsDictionary());
  EXPECT_TRUE(ParserErrors().empty());
}

}  // namespace
}  // namespace orvana
