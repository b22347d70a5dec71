// status.json as the next start reads it back. Any user of the workstation
// may write the file, so what it says is bounded to what a run of the
// program could have written.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "sync/status_file.h"

namespace orvana {
namespace {

// A file as the program writes it while failing, with one field replaced.
std::string Failing(const std::string& field, const std::string& value) {
  // Fields in the order the program writes them. The field named by `field` gets the raw `value`
  // text instead, which may be any JSON, quoted or not. A name not in this list leaves every field
  // as written.
  std::vector<std::pair<std::string, std::string>> fields = {
      {"program", "\"OrvanaIF\""},
      {"version", "\"1.0.2\""},
      {"state", "\"failing\""},
      {"kind", "\"service\""},
      {"message", "\"service not reachable: the service cannot be reached\""},
      {"note", "null"},
      {"failing_since", "\"2026-12-13T07:15:00Z\""},
      {"last_success", "\"2026-12-13T07:14:00Z\""},
      {"last_request", "\"2026-12-13T09:02:00Z\""},
      {"consecutive_failures", "108"},
      {"recordings_stored", "1234"},
      {"running", "true"},
  };
  std::string text = "{";
  for (auto& [name, v] : fields) {
    // After the opening brace the text has size 1, so a comma goes before every field but the
    // first.
    if (text.size() > 1) text += ",";
    text += "\"" + name + "\":" + (name == field ? value : v);
  }
  return text + "}";
}

std::string Working(const std::string& field, const std::string& value) {
  std::string text = Failing(field, value);
  const std::string failing = "\"state\":\"failing\"";
  // When the replaced field is state itself, the failing state is no longer in the text. find
  // would then return npos, and replace would throw, so the switch is skipped.
  if (field != "state") text.replace(text.find(failing), failing.size(), "\"state\":\"working\"");
  return text;
}

// `name` labels the case in failure output and `text` is the whole file. A null `check` means
// ReadStatusJson must reject the file.
struct ForgedCase {
  const char* name;
  std::string text;
  std::function<void(const ProgramStatus&)> check;  // empty: the file is not taken over
};

TEST(StatusFile, ForgedValuesAreBoundedToWhatTheProgramCouldHaveWritten) {
  // The limit-1 x's are followed by a two-byte character that straddles the limit, then 5000 y's.
  // The expected result keeps only the x's, so the cut moves back before the character rather than
  // splitting it.
  const std::string longMessage = std::string(kStatusMessageLimit - 1, 'x') + "\xC3\xA4" + std::string(5000, 'y');
  // Counters clamp to INT_MAX, or LLONG_MAX for recordings. A negative or text counter while
  // failing becomes 1, 2.5 reads as 2, and negative recordings become 0. Out-of-range or non-text
  // times are dropped. An unknown stop kind, an absurd start or another program name rejects the
  // whole file.
  const std::vector<ForgedCase> cases = {
      {"the largest counter stays the largest", Failing("consecutive_failures", "2147483647"),
       [](const ProgramStatus& s) { EXPECT_EQ(s.consecutiveFailures, INT_MAX); }},
      {"a counter beyond any int is the largest", Failing("consecutive_failures", "99999999999999999999"),
       [](const ProgramStatus& s) { EXPECT_EQ(s.consecutiveFailures, INT_MAX); }},
      {"a negative counter while failing counts its one failure", Failing("consecutive_failures", "-2147483648"),
       [](const ProgramStatus& s) { EXPECT_EQ(s.consecutiveFailures, 1); }},
      {"a counter that is text", Failing("consecutive_failures", "\"7\""),
       [](const ProgramStatus& s) { EXPECT_EQ(s.consecutiveFailures, 1); }},
      {"a fraction rounds", Failing("consecutive_failures", "2.5"),
       [](const ProgramStatus& s) { EXPECT_EQ(s.consecutiveFailures, 2); }},
      {"while working there is no failure to count", Working("consecutive_failures", "2147483647"),
       [](const ProgramStatus& s) {
         // While working, both a huge counter and the kind are reset, so no failure state survives
         // the state field.
         EXPECT_FALSE(s.failing);
         EXPECT_EQ(s.consecutiveFailures, 0);
         EXPECT_EQ(s.kind, StopKind::None);
       }},
      {"negative recordings", Failing("recordings_stored", "-3"),
       [](const ProgramStatus& s) { EXPECT_EQ(s.recordingsStored, 0); }},
      {"recordings beyond any count", Failing("recordings_stored", "99999999999999999999"),
       [](const ProgramStatus& s) { EXPECT_EQ(s.recordingsStored, LLONG_MAX); }},
      {"recordings as kept", Failing("recordings_stored", "1234"),
       [](const ProgramStatus& s) { EXPECT_EQ(s.recordingsStored, 1234); }},
      {"a success in the year 9999", Failing("last_success", "\"9999-12-31T23:59:59Z\""),
       [](const ProgramStatus& s) { EXPECT_FALSE(s.lastSuccess); }},
      {"a request in the year 1", Failing("last_request", "\"0001-01-01T00:00:00Z\""),
       [](const ProgramStatus& s) { EXPECT_FALSE(s.lastRequest); }},
      {"a time that is a number", Failing("last_request", "1765609320"),
       [](const ProgramStatus& s) { EXPECT_FALSE(s.lastRequest); }},
      {"a time that is no time", Failing("last_success", "\"yesterday\""),
       [](const ProgramStatus& s) { EXPECT_FALSE(s.lastSuccess); }},
      {"a stop since an absurd time is no stop", Failing("failing_since", "\"1899-12-30T00:00:00Z\""), nullptr},
      {"a stop of an unknown kind is no stop", Failing("kind", "\"root\""), nullptr},
      {"a stop whose kind is a number", Failing("kind", "3"), nullptr},
      {"an unknown kind while working is none", Working("kind", "\"root\""),
       [](const ProgramStatus& s) { EXPECT_EQ(s.kind, StopKind::None); }},
      {"a state that is not text is working", Failing("state", "true"),
       [](const ProgramStatus& s) { EXPECT_FALSE(s.failing); }},
      {"an overlong message is cut on a character boundary", Failing("message", "\"" + longMessage + "\""),
       [&](const ProgramStatus& s) { EXPECT_EQ(s.message, std::string(kStatusMessageLimit - 1, 'x')); }},
      {"a message that is not text", Failing("message", "{\"a\":1}"),
       [](const ProgramStatus& s) { EXPECT_EQ(s.message, ""); }},
      {"another program's file", Failing("program", "\"Other\""), nullptr},
      {"an overlong note is cut like a message", Failing("note", "\"" + longMessage + "\""),
       [&](const ProgramStatus& s) { EXPECT_EQ(s.note, std::string(kStatusMessageLimit - 1, 'x')); }},
      {"a hung run's file reads as working: the new run is not hung", Failing("kind", "\"hang\""),
       [](const ProgramStatus& s) {
         // A hang stops no new run, so the hang kind reads back as working with its message
         // cleared. The rest of the file, such as the last success, is still taken over.
         EXPECT_FALSE(s.failing);
         EXPECT_FALSE(s.hung);
         EXPECT_EQ(s.kind, StopKind::None);
         EXPECT_EQ(s.message, "");
         EXPECT_EQ(s.lastSuccess, (DateTime{2026, 12, 13, 7, 14, 0}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT_TRUE below returns from the whole test, so a rejected file that should have been
    // accepted also skips the cases after it.
    const auto read = ReadStatusJson(c.text);
    if (!c.check) {
      EXPECT_FALSE(read.has_value());
      continue;
    }
    ASSERT_TRUE(read.has_value());
    c.check(*read);
  }
}

TEST(StatusFile, WhatTheProgramWritesReadsBackUnchanged) {
  ProgramStatus s;
  s.failing = true;
  s.kind = StopKind::Files;
  s.message = "files cannot be written: the link folder";
  s.failingSince = DateTime{2026, 12, 13, 7, 15, 0};
  s.lastSuccess = DateTime{2026, 12, 13, 7, 14, 0};
  s.lastRequest = DateTime{2026, 12, 13, 9, 2, 0};
  s.consecutiveFailures = INT_MAX;
  s.recordingsStored = 1234;
  s.note = "the previous run ended unexpectedly; last seen 2026-12-13T06:59:00Z";
  s.unwritten = StatusGap{DateTime{2026, 12, 13, 8, 0, 0}, DateTime{2026, 12, 13, 9, 2, 0}, "Read-only file system",
                          "database failure: the database cannot be written", DateTime{2026, 12, 13, 8, 1, 0}};
  // Comparing the serialized text checks every field at once, including the StatusGap and the
  // INT_MAX counter, without needing an equality operator on ProgramStatus.
  const auto read = ReadStatusJson(StatusJson(s));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(StatusJson(*read), StatusJson(s));
}

// A hang covers whatever the exports did: its own kind, words and start,
// the rest of the file as it was.
TEST(StatusFile, AHangIsAFailureOfItsOwnKind) {
  ProgramStatus s;
  s.lastSuccess = DateTime{2026, 12, 13, 7, 14, 0};
  s.hung = true;
  s.hangMessage = "the program does not answer";
  s.hungSince = DateTime{2026, 12, 13, 9, 0, 0};
  // The expected substring pins the field order. The hang's message and hungSince appear as
  // message and failing_since, an empty note is written as null, and last_success follows
  // unchanged.
  const std::string text = StatusJson(s);
  EXPECT_NE(text.find(R"("state":"failing","kind":"hang","message":"the program does not answer","note":null,)"
                      R"("failing_since":"2026-12-13T09:00:00Z","last_success":"2026-12-13T07:14:00Z")"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace orvana
