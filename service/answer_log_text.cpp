#include "service/answer_log_text.h"

#include <algorithm>
#include <vector>

#include "formats/log_text.h"
#include "service/service_client.h"
#include "service/service_text.h"

namespace orvana {
namespace {

void ReplaceAll(std::string& text, const std::string& what) {
  if (what.empty()) return;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 3)) {
    text.replace(at, what.size(), kSecretMarker);
  }
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string HideSecrets(const RuntimeConfig& cfg, std::string text) {
  // Longest first, so a shorter secret inside a longer one cannot leave the rest standing.
  // The login goes out as UTF-8 and, after a refusal, as ISO-8859-1: a page
  // may echo either form.
  const std::string login = cfg.userName + ":" + cfg.password;
  std::vector<std::string> secrets = {login, Base64Encode(login), cfg.password, cfg.apiKey};
  if (!IsAscii(login)) {
    secrets.push_back(TextToLatin1Bytes(login));
    secrets.push_back(Base64Encode(TextToLatin1Bytes(login)));
    secrets.push_back(TextToLatin1Bytes(cfg.password));
  }
  std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const std::string& s : secrets) {
    // A bare ":" (no user, no password) or an empty value is no secret.
    if (s.size() > 1 || (s.size() == 1 && s != ":")) ReplaceAll(text, s);
  }
  return text;
}

std::string LoggableAnswer(const RuntimeConfig& cfg, std::string_view text, std::size_t fullSize) {
  if (fullSize == std::string_view::npos) fullSize = text.size();
  // Secrets are hidden before cutting, so none is left half-visible at the cut;
  // a little more than is kept is enough for that.
  const std::size_t look = std::min(text.size(), kLoggedAnswerBytes + 512);
  const std::string hidden = HideSecrets(cfg, std::string(text.substr(0, look)));
  std::string out;
  std::size_t i = 0;
  for (; i < hidden.size(); ++i) {
    const auto c = static_cast<unsigned char>(hidden[i]);
    if (out.size() >= kLoggedAnswerBytes && !IsContinuation(c)) break;
    AppendLogByte(out, c);
  }
  if (i < hidden.size() || look < text.size() || fullSize > text.size()) {
    out += " ... (" + std::to_string(fullSize) + " bytes in all)";
  }
  return out;
}

}  // namespace orvana
