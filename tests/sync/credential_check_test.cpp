#include "sync/credential_check.h"

#include <gtest/gtest.h>

#include "request_fixture.h"

namespace orvana::test {
namespace {

class CredentialCheckTest : public ::testing::Test {
 protected:
  // "Validate" as the settings page runs it: the check starts on the
  // request's worker, and its answer is shown when the window thread runs
  // what the worker left for it.
  bool Validate(const std::string& user, const std::string& pass) {
    bool valid = false;
    if (!cycle.ValidateLogin(user, pass, [&](bool v) { valid = v; })) return false;
    cycle.WaitForRequest();
    return valid;
  }

  World w;
  RequestCycle cycle{w.app, w.store, w.client, w.view, w.gate};
};

TEST_F(CredentialCheckTest, State200IsValidWithBoxBlackStatusAndLogLine) {
  EXPECT_TRUE(Validate("demo", "demo"));
  EXPECT_EQ(w.ui.boxes, std::vector<std::string>{"200, OK"});
  EXPECT_EQ(w.view.status, "2021-03-10 12:00:00: 200, OK User validation successful");
  EXPECT_EQ(w.view.colour, StatusColour::Black);
  EXPECT_TRUE(w.LogHas("User validation successful: OK"));
  EXPECT_EQ(w.view.timerStates, (std::vector<bool>{false, true}));
  // One request, the normal ticker, with the typed login.
  ASSERT_EQ(w.server.Requests().size(), 1u);
  EXPECT_EQ(w.CountPath("/recordings/ticker"), 1);
}

TEST_F(CredentialCheckTest, TypedLoginIsStoredScrambledEvenWhenRefused) {
  const std::string user = "Jörg";
  const std::string pass = "";
  EXPECT_FALSE(Validate(user, pass));
  EXPECT_EQ(w.app.cfg.userName, user);
  EXPECT_EQ(w.app.cfg.password, pass);
  const std::string stored = GetSetting(w.app, "param1", "<none>");
  EXPECT_NE(stored, user);
  EXPECT_EQ(DecodeSetting(w.app, stored), user);
  EXPECT_EQ(DecodeSetting(w.app, GetSetting(w.app, "param2", "<none>")), pass);
  // The stand-in refuses the wrong login with 401 and a JSON body.
  EXPECT_EQ(w.view.colour, StatusColour::Red);
}

// The check passes a password with an umlaut to the service in whichever
// form it compares: UTF-8 first, ISO-8859-1 after a refusal.
TEST_F(CredentialCheckTest, APasswordWithAnUmlautPassesAServiceOfEitherConvention) {
  const std::string password = "M\xC3\xBCller-24";
  for (const auto encoding : {standin::LoginEncoding::Utf8, standin::LoginEncoding::Latin1}) {
    w.server.ClearRequests();
    w.server.SetCredentials("praxis", password, standin::kDefaultApiKey);
    w.server.SetLoginEncoding(encoding);
    EXPECT_TRUE(Validate("praxis", password));
    EXPECT_EQ(w.view.colour, StatusColour::Black);
    EXPECT_EQ(w.server.Requests().size(), encoding == standin::LoginEncoding::Utf8 ? 1u : 2u);
  }
}

TEST_F(CredentialCheckTest, AnythingButState200IsAFailureShowingTheRawAnswer) {
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"state 1", R"({"result":{"state":1,"msg":"ok"}})"},
      {"state empty", R"({"result":{"state":"","msg":"ok"}})"},
      {"state null", R"({"result":{"state":null,"msg":"ok"}})"},
      {"no json", "It's down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.ui.boxes.clear();
    w.server.SetRawAnswer(standin::Route::Ticker, c.body);
    EXPECT_FALSE(Validate("demo", "demo"));
    EXPECT_EQ(w.ui.boxes, std::vector<std::string>{c.body});
    EXPECT_EQ(w.view.status, "2021-03-10 12:00:00:  User validation failure " + c.body);
    EXPECT_EQ(w.view.colour, StatusColour::Red);
    EXPECT_TRUE(w.LogHas("User validation failure: " + c.body));
  }
}

TEST_F(CredentialCheckTest, TextState200WithApostropheInMessageIsValid) {
  w.server.SetRawAnswer(standin::Route::Ticker, R"({"result":{"state":"200","msg":"it's\r\nfine"}})");
  EXPECT_TRUE(Validate("demo", "demo"));
  EXPECT_EQ(w.ui.boxes, std::vector<std::string>{"200, it's\r\nfine"});
  EXPECT_EQ(w.view.status, "2021-03-10 12:00:00: 200, it'sfine User validation successful");
}

TEST_F(CredentialCheckTest, UnreachableServiceShowsTheTransportError) {
  w.server.Stop();
  EXPECT_FALSE(Validate("demo", "demo"));
  ASSERT_EQ(w.ui.boxes.size(), 1u);
  EXPECT_FALSE(w.ui.boxes[0].empty());
  EXPECT_EQ(w.view.status, "2021-03-10 12:00:00:  User validation failure " + w.ui.boxes[0]);
  EXPECT_EQ(w.view.colour, StatusColour::Red);
  EXPECT_EQ(w.view.timerStates, (std::vector<bool>{false, true}));
}

// The window thread only starts the check: until it has run what the worker
// left, nothing is shown, and neither a second check nor a request starts.
TEST_F(CredentialCheckTest, TheCheckRunsBesideTheWindowAndKeepsOtherRequestsOut) {
  ASSERT_TRUE(cycle.ValidateLogin("demo", "demo"));
  EXPECT_TRUE(w.gate.Busy());
  EXPECT_TRUE(w.ui.boxes.empty());
  EXPECT_FALSE(cycle.ValidateLogin("demo", "demo"));
  cycle.RequestChosenWeek();
  cycle.WaitForRequest();
  EXPECT_FALSE(w.gate.Busy());
  EXPECT_EQ(w.ui.boxes, std::vector<std::string>{"200, OK"});
  EXPECT_EQ(w.server.Requests().size(), 1u);
}

// A close asked for meanwhile: the answer still reaches the status line and
// the log, but no box waits for a click the close cannot give.
TEST_F(CredentialCheckTest, ACloseDuringTheCheckShowsNoBox) {
  ASSERT_TRUE(cycle.ValidateLogin("demo", "demo"));
  w.app.closing.Request();
  cycle.WaitForRequest();
  EXPECT_TRUE(w.ui.boxes.empty());
  EXPECT_NE(w.view.status.find("User validation"), std::string::npos);
  EXPECT_TRUE(w.LogHas("User validation"));
}

TEST_F(CredentialCheckTest, NothingStartsWhileARequestRuns) {
  RequestGate::Hold busy(w.gate);
  EXPECT_FALSE(Validate("demo", "demo"));
  EXPECT_TRUE(w.server.Requests().empty());
  EXPECT_TRUE(w.ui.boxes.empty());
}

}  // namespace
}  // namespace orvana::test
