#pragma once
// What of a service answer, an error description or an address may reach
// the log. An answer can be huge, can hold line breaks that would forge log
// entries, and an error page may echo the request with its credentials.
#include <cstddef>
#include <string>
#include <string_view>

#include "app/runtime_config.h"

namespace orvana {

// Bytes of an answer the log keeps; the rest is replaced by a note of the size.
inline constexpr std::size_t kLoggedAnswerBytes = 2000;
inline constexpr const char* kSecretMarker = "***";

// The API key, the password and the Basic credential (as "user:password" and
// in its Base64 form, each in UTF-8 and in ISO-8859-1) replaced by the marker.
std::string HideSecrets(const RuntimeConfig& cfg, std::string text);

// Secrets hidden, line breaks and other control characters escaped (\r, \n,
// \t, \xHH), cut after kLoggedAnswerBytes with " ... (N bytes in all)"
// appended. fullSize names the size when `text` is already a prefix.
std::string LoggableAnswer(const RuntimeConfig& cfg, std::string_view text,
                           std::size_t fullSize = std::string_view::npos);

}  // namespace orvana
