/*
 * Produces reproducible sample recordings as JSON text, wraps them in the service's answer
 * document, builds a minimal PDF for a base id and reads dates and ids back out of recording text.
 * GenerateRecordings seeds one mt19937 and calls OneRecording for each index in order, so each
 * draw depends on all earlier ones and equal options give equal output. Dates travel as day
 * numbers since 1970-01-01 and become text only at output. StartDayOf and BaseIdOf use regular
 * expressions, not a JSON parser.
 */
#include "standin_data.h"

#include <cstdio>
#include <random>
#include <regex>
#include <sstream>

namespace orvana::standin {
namespace {

struct Device {
  const char* type;
  const char* name;
  const char* serialPrefix;
};

const Device kDevices[] = {
    {"Thermodesinfektor", "Thermodesinfektor Küche", "TD"},
    {"Thermodesinfektor", "Thermodesinfektor Aufbereitung 1", "TD"},
    {"Dampfsterilisator", "Sterilisator Behandlungsraum Süd", "ST"},
    {"Dampfsterilisator", "Autoklav Großraum", "ST"},
    {"Siegelgerät", "Siegelgerät Flur", "SG"},
};

const char* const kPrograms[] = {"Universal 134°C", "Vario TD 93°C", "Instrumente 121°C", "Schnellprogramm",
                                 "Prionen 134°C 18 min"};
// Three of five entries are "ok", so a uniform pick gives ok three times in five.
const char* const kOutcomes[] = {"ok", "ok", "ok", "nicht ok", "abgebrochen"};
const char* const kProcess[] = {"ok", "not_ok", "yes", "no"};
const char* const kUsers[] = {"Jörg Müller", "Dr. Anna Schäfer", "Ümit Özdemir", "praxis"};
const char* const kNotes[] = {"Beladung geprüft, Indikator umgeschlagen", "Tür klemmt – Techniker informiert",
                              "Größere Charge, Siebkörbe voll", "Prüfung bestanden ✓"};

// Days since 1970-01-01 of a civil date, and back.
long DaysFromCivil(int y, unsigned m, unsigned d) {
  // January and February count as months of the previous year so the leap day falls last;
  // 2020-02-29 is counted in year 2019.
  y -= m <= 2;
  // Eras are 400-year blocks of 146097 days; subtracting 399 first makes the division round down
  // for negative years.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of year counted from March 1: for January, (153*10+2)/5 = 306, the days from March 1 to
  // January 1.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01, making the result zero at the Unix
  // epoch.
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Months 11 and 12 of the March-based year are January and February, hence the year increment on
  // the next line.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe) + static_cast<int>(era * 400) + (m <= 2);
}

bool ReadDate(const std::string& iso, long& days) {
  int y = 0;
  unsigned m = 0, d = 0;
  // Extra text after the date, such as a time, is ignored.
  if (iso.size() < 10 || std::sscanf(iso.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3) return false;
  // Only ranges are checked; 2021-02-31 passes and the day arithmetic carries it into March.
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  days = DaysFromCivil(y, m, d);
  return true;
}

std::string DateTimeText(long day, long secondOfDay) {
  int y;
  unsigned m, d;
  // Whole days in secondOfDay move into the date: 90000 s on day D prints D+1 01:00:00.
  CivilFromDays(day + secondOfDay / 86400, y, m, d);
  const long s = secondOfDay % 86400;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02ld:%02ld:%02ld", y, m, d, s / 3600, s / 60 % 60, s % 60);
  return buf;
}

std::string DurationText(long seconds) {
  char buf[16];
  // Hours are not wrapped, so 90000 s prints 25:00:00.
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

std::string UserFields(std::mt19937& rng, int index) {
  // Returning here skips this function's later draws, so the next recording's values depend on
  // this outcome.
  if (rng() % 4 == 0) return "";  // recordings without form content occur
  std::ostringstream o;
  o << ",\"form_content\":{\"dialog_functions\":[[";
  o << "{\"lbl\":\"Charge\",\"val\":" << JsonString("C-" + std::to_string(4700 + index)) << "},";
  o << "{\"lbl\":\"Prüfer\",\"val\":" << JsonString(kUsers[rng() % 4]) << "}]";
  if (rng() % 2) o << ",[{\"lbl\":\"Bowie-Dick-Test\",\"val\":\"bestanden\"},{\"lbl\":\"Anzahl Siebe\",\"val\":\"" << (rng() % 9 + 1) << "\"}]";
  o << "]}";
  return o.str();
}

std::string OneRecording(const GenerateOptions& opt, std::mt19937& rng, int index, long firstDay) {
  const Device& dev = kDevices[rng() % (sizeof kDevices / sizeof kDevices[0])];
  // Per-day count rounded up: 12 recordings over 3 days gives 4, so indexes 0..3 fall on the first
  // day and 4..7 on the second.
  const int perDay = opt.days > 0 ? (opt.count + opt.days - 1) / opt.days : opt.count;
  const long day = firstDay + (perDay > 0 ? index / perDay : 0);
  // Slots start at 06:00, 90 minutes apart, plus up to 30 minutes of random offset: index 5 with
  // perDay 4 is slot 1, starting between 07:30 and 08:00.
  const long start = 6 * 3600 + (index % (perDay > 0 ? perDay : 1)) * 5400 + static_cast<long>(rng() % 1800);
  // At least 30 minutes and under 90.
  const long duration = 1800 + static_cast<long>(rng() % 3600);
  const int torso = opt.firstTorsoId + index;
  // Index 2 with the default first torso id gives "4725-100003".
  const std::string baseId = std::to_string(4711 + index * 7) + "-" + std::to_string(torso);
  const bool released = rng() % 3 != 0;
  std::ostringstream o;
  // Since C++17 the operands of a << chain are evaluated left to right, so the rng() calls inside
  // draw in written order and the output is reproducible.
  o << "{\"recording\":{\"torso_id\":" << torso << ",\"program\":" << JsonString(kPrograms[rng() % 5])
    << ",\"outcome\":" << JsonString(kOutcomes[rng() % 5]) << ",\"start\":\"" << DateTimeText(day, start)
    << "\",\"end\":\"" << DateTimeText(day, start + duration) << "\",\"duration\":\"" << DurationText(duration)
    << "\",\"base_id\":" << JsonString(baseId) << "}";
  o << ",\"device\":{\"type\":" << JsonString(dev.type) << ",\"serial\":\"" << dev.serialPrefix << "-"
    << (20000 + rng() % 80000) << "\",\"cycle\":" << (1000 + index * 3) << ",\"name\":" << JsonString(dev.name) << "}";
  o << ",\"release_data\":{\"process\":\"" << kProcess[rng() % 4] << "\",\"release\":\"" << (released ? "yes" : "no")
    << "\",\"user\":" << JsonString(kUsers[rng() % 4]) << ",\"timestamp\":\""
    << DateTimeText(day, start + duration + 600) << "\",\"notes\":";
  if (rng() % 3 == 0) o << "null";
  else o << JsonString(kNotes[rng() % 4]);
  // UserFields returns either nothing or text starting with a comma, so it appends straight after
  // release_data.
  o << "}" << UserFields(rng, index) << "}";
  return o.str();
}

std::string FirstMatch(const std::string& text, const std::regex& re) {
  std::smatch m;
  if (std::regex_search(text, m, re)) return m[1].str();
  return {};
}

}  // namespace

std::vector<std::string> GenerateRecordings(const GenerateOptions& options) {
  std::vector<std::string> out;
  long firstDay = 0;
  if (!ReadDate(options.firstDay, firstDay)) ReadDate("2020-11-16", firstDay);
  std::mt19937 rng(options.seed);
  for (int i = 0; i < options.count; ++i) out.push_back(OneRecording(options, rng, i, firstDay));
  return out;
}

std::string AnswerDocument(int state, const std::string& msg, const std::vector<std::string>& recordings) {
  // Recordings are inserted as raw text, unescaped; each must already be a JSON value.
  std::string s = "{\"result\":{\"state\":" + std::to_string(state) + ",\"msg\":" + JsonString(msg) + ",\"data\":[";
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    if (i) s += ',';
    s += recordings[i];
  }
  return s + "]}}";
}

std::string JsonString(const std::string& text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          s += buf;
        } else {
          s += static_cast<char>(c);
        }
    }
  }
  return s + "\"";
}

std::string MakePdf(const std::string& baseId) {
  // PDF strings need ( ) \ escaped; anything else passes as bytes.
  std::string label;
  for (char c : baseId) {
    if (c == '(' || c == ')' || c == '\\') label += '\\';
    label += c;
  }
  const std::string stream = "BT /F1 18 Tf 72 720 Td (Protokoll " + label + ") Tj ET";
  // Object i is written as number i+1, so the references 2 0 R to 5 0 R depend on this order.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objs.size(); ++i) {
    // Each object's byte offset is taken before it is appended, for the cross-reference table.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char buf[24];
    // Each entry is exactly 20 bytes: ten-digit offset, five-digit generation, "n", then space and
    // newline.
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    pdf += buf;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string AddDays(const std::string& isoDate, int days) {
  long d = 0;
  if (!ReadDate(isoDate, d)) return {};
  int y;
  unsigned m, dd;
  CivilFromDays(d + days, y, m, dd);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, dd);
  return buf;
}

std::string StartDayOf(const std::string& recordingJson) {
  // Only the date of the first "start" value: "2020-11-17 07:30:12" yields "20201117".
  static const std::regex re(R"re("start"\s*:\s*"(\d{4}-\d{2}-\d{2}))re");
  std::string d = FirstMatch(recordingJson, re);
  if (d.empty()) return {};
  return d.substr(0, 4) + d.substr(5, 2) + d.substr(8, 2);
}

std::string BaseIdOf(const std::string& recordingJson) {
  static const std::regex re(R"re("base_id"\s*:\s*"([^"]*)")re");
  return FirstMatch(recordingJson, re);
}

}  // namespace orvana::standin
