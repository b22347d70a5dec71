#pragma once
// Small text helpers of the request frame and its log lines.
#include <string>

namespace orvana {

// The text as ISO-8859-1 bytes: one byte per character, "?" for every
// character beyond U+00FF (and for every byte of malformed UTF-8). `exact`
// tells whether every character had its own byte.
std::string TextToLatin1Bytes(const std::string& utf8, bool* exact = nullptr);
// True when every byte is US-ASCII.
bool IsAscii(const std::string& text);
// The standard reason phrase of an HTTP status code ("" when unknown), for
// answers that carry none (HTTP/2 has no reason phrase).
std::string StandardReason(long status);
// Every CR LF pair removed (a lone CR or LF stays).
std::string RemoveCrLf(std::string text);
// Every LF removed.
std::string RemoveLf(std::string text);
// A URL as the log may show it: without its query part, CR LF pairs removed.
std::string LoggableUrl(const std::string& url);
// One URL path segment: every byte but A-Z a-z 0-9 - . _ ~ percent-encoded.
std::string EncodePathSegment(const std::string& segment);
// Every occurrence of what removed from text.
std::string RemoveAll(std::string text, const std::string& what);
// The text without its ending `suffix`; unchanged when it does not end so.
std::string RemoveSuffix(std::string text, const std::string& suffix);

}  // namespace orvana
