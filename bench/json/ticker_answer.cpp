/*
 * Builds a synthetic ticker answer as a single JSON string. TickerAnswer wraps a result object
 * around a data array, AppendRecording writes one array element for each index n, and
 * AppendUserFields nests the form fields inside that element. Every value comes from n alone, so
 * the same count always produces the same text. Nothing is escaped on the way in.
 */
#include "ticker_answer.h"

#include <string>

namespace orvana::bench {

namespace {

const char* const kPrograms[] = {"Universal 134\xC2\xB0" "C", "Instrumente 121 \\u00b0C", "Bowie-Dick-Test",
                                 "Vakuumtest"};
const char* const kNotes[] = {
    "Beladung gepr\xC3\xBC" "ft, Indikator umgeschlagen. Verpackung unbesch\xC3\xA4" "digt.",
    "Charge freigegeben nach R\\u00fcckfrage mit der Praxisleitung \\/ Hygiene.",
    "Zweiter Lauf wegen Druckabfall; erster Lauf verworfen.\\nSiehe Wartungsbuch Seite 12.",
};

// Adds quotes but no escaping, so s must already be valid JSON string content.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

void AppendUserFields(std::string& out, int n) {
  out += "\"dialog_functions\":[";
  for (int g = 0; g < 4; ++g) {
    if (g) out += ',';
    out += '[';
    for (int f = 0; f < 4; ++f) {
      if (f) out += ',';
      out += "{\"lbl\":\"Feld " + std::to_string(g) + "." + std::to_string(f) + " Gr\xC3\xB6\xC3\x9F" "e\",\"val\":";
      // The value's type rotates with n + f. For n = 3, field 0 gives true because 3 is odd, and
      // field 1 gives the number 103.1.
      switch ((n + f) % 4) {
        case 0: out += std::to_string(100 + n % 50) + "." + std::to_string(f); break;
        case 1: out += Quote("Wert A" + std::to_string(n)); break;
        case 2: out += "null"; break;
        default: out += (n % 2) ? "true" : "false";
      }
      out += ",\"typ\":\"text\",\"pflicht\":" + std::string(f == 0 ? "true" : "false") + '}';
    }
    out += ']';
  }
  out += ']';
}

void AppendRecording(std::string& out, int n) {
  // The day runs from 10 to 27; for example, n = 20 gives 12. Start, end and release timestamps
  // all use it.
  const std::string day = std::to_string(10 + n % 18);
  out += "{\"recording\":{\"torso_id\":" + std::to_string(4700000 + n) + ",\"program\":" +
         Quote(kPrograms[n % 4]) + ",\"outcome\":\"erfolgreich\",\"start\":\"2024-03-" + day +
         " 07:12:45\",\"end\":\"2024-03-" + day + " 08:01:10\",\"duration\":\"00:48:25\",\"base_id\":\"B" +
         std::to_string(900000 + n) + "\",\"pressure_max\":2.135,\"temperature_max\":134.7,\"phases\":[1,2,3,4,5,6]},";
  out += "\"device\":{\"type\":\"Sterilisator\",\"serial\":\"SN-" + std::to_string(2000 + n % 7) +
         "\",\"cycle\":" + std::to_string(10000 + n) + ",\"name\":\"Steri Behandlungsraum " +
         std::to_string(n % 3 + 1) + "\",\"firmware\":\"4.2.1\"},";
  out += "\"release_data\":{\"process\":\"ok\",\"release\":\"yes\",\"user\":\"M. M\xC3\xBCller\",\"timestamp\":\"2024-03-" +
         day + " 08:05:00\",\"notes\":" + (n % 5 == 0 ? std::string("null") : Quote(kNotes[n % 3])) + "},";
  out += "\"form_content\":{";
  AppendUserFields(out, n);
  out += "}}";
}

}  // namespace

std::string TickerAnswer(int recordings) {
  std::string out = "{\"result\":{\"state\":1,\"msg\":\"OK \\u2013 " + std::to_string(recordings) +
                    " Aufzeichnungen\",\"data\":[";
  for (int n = 0; n < recordings; ++n) {
    if (n) out += ',';
    AppendRecording(out, n);
  }
  out += "]}}";
  return out;
}

}  // namespace orvana::bench
