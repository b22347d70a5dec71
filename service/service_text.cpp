/*
 * Converts text to the bytes a request or log line needs and turns codes and addresses into shown
 * text. Each function stands alone and keeps no state. TextToLatin1Bytes and EncodePathSegment
 * work byte by byte on UTF-8 input; the removal helpers return changed copies.
 */
#include "service/service_text.h"

namespace orvana {

std::string TextToLatin1Bytes(const std::string& utf8, bool* exact) {
  std::string out;
  out.reserve(utf8.size());
  bool all = true;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte gives the sequence length: F0..F7 gives 4, E0..EF gives 3, C0..DF gives 2. A
    // continuation byte 80..BF or a byte from F8 up gives 1, which is then treated as stray.
    const std::size_t len = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC0 && c < 0xE0 ? 2 : 1;
    std::size_t k = 1;
    while (k < len && i + k < utf8.size() && (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80) ++k;
    if (k != len || len == 1) {  // a stray or cut byte: one "?" for it
      out += '?';
      all = false;
      ++i;
      continue;
    }
    // Two-byte sequences C2/C3 xx are U+0080..U+00FF, the whole of ISO-8859-1 above ASCII.
    if (len == 2 && (c == 0xC2 || c == 0xC3)) {
      // The low two bits of the lead byte become the top two bits of the result: C3 A9 gives (3 <<
      // 6) | 0x29 = 0xE9, and C2 80 gives 0x80.
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
    } else {
      out += '?';
      all = false;
    }
    // A well-formed character above U+00FF consumes all of its bytes for its single "?".
    i += len;
  }
  if (exact) *exact = all;
  return out;
}

bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

std::string StandardReason(long status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

std::string RemoveAll(std::string text, const std::string& what) {
  if (what.empty()) return text;
  // The search resumes where the erase happened, because the text after it has moved into that
  // place. An empty `what` would be found at every position without shrinking the text, hence the
  // early return.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
  return text;
}

std::string RemoveSuffix(std::string text, const std::string& suffix) {
  if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
    text.resize(text.size() - suffix.size());
  return text;
}

std::string RemoveCrLf(std::string text) { return RemoveAll(std::move(text), "\r\n"); }

std::string RemoveLf(std::string text) { return RemoveAll(std::move(text), "\n"); }

// With no '?', find gives npos and substr keeps the whole URL.
std::string LoggableUrl(const std::string& url) { return RemoveCrLf(url.substr(0, url.find('?'))); }

std::string EncodePathSegment(const std::string& segment) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first: a space (0x20) becomes "%20", and "é" (C3 A9) becomes "%C3%A9".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace orvana
