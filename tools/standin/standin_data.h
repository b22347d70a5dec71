#pragma once
// What the stand-in service hands out: realistic recordings, the answer
// document around them and a small PDF per base id.
#include <string>
#include <vector>

namespace orvana::standin {

struct GenerateOptions {
  int count = 12;                      // recordings in all
  int days = 3;                        // spread over this many days ...
  std::string firstDay = "2020-11-16"; // ... starting here (YYYY-MM-DD)
  int firstTorsoId = 100001;           // torso ids count up from here
  unsigned seed = 1;                   // same seed, same recordings
};

// One JSON object per recording, as the service places them in result.data.
std::vector<std::string> GenerateRecordings(const GenerateOptions& options);

// {"result":{"state":<state>,"msg":<msg>,"data":[<recordings>]}}
std::string AnswerDocument(int state, const std::string& msg, const std::vector<std::string>& recordings);

// JSON string literal (quotes included) of UTF-8 text.
std::string JsonString(const std::string& text);

// A small, valid one-page PDF naming the base id; the same id gives the same bytes.
std::string MakePdf(const std::string& baseId);

// "YYYY-MM-DD" + days, as "YYYY-MM-DD"; "" when the date cannot be read.
std::string AddDays(const std::string& isoDate, int days);

// The start date of a recording's JSON text as YYYYMMDD, or "" when it has none.
std::string StartDayOf(const std::string& recordingJson);

// RFC 4648 Base64 with padding (the stand-in's own, to check Basic logins).
std::string Base64(const std::string& bytes);

// Base id of a recording's JSON text ("" when it has none).
std::string BaseIdOf(const std::string& recordingJson);

}  // namespace orvana::standin
