#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "formats/decimal.h"
#include "formats/json_parser.h"
#include "formats/utf8.h"

namespace orvana::json_parser {

namespace {

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The usual key, "name": with nothing in the name that the key rules would
// drop or treat apart, read in one piece.
bool Parser::QuickKey(JsonString& key) {
  if (i_ >= n_ || s_[i_] != '"') return false;
  std::size_t end = i_ + 1;
  while (end < n_) {
    const char c = s_[end];
    if (c == '"') break;
    if (c == '\'' || c == ':' || c == ' ' || c == '\t' || c == '\r' || c == '\n') return false;
    ++end;
  }
  if (end + 1 >= n_ || s_[end + 1] != ':') return false;
  key = JsonString::InArena(*arena_, s_.substr(i_ + 1, end - i_ - 1));
  i_ = end + 2;
  return true;
}

JsonString Parser::ParseKey() {
  SkipFiller();
  JsonString quick;
  if (QuickKey(quick)) return quick;
  std::string key;
  bool in_double = false;
  bool in_single = false;
  while (i_ < n_) {
    const char c = s_[i_];
    switch (c) {
      case '"':
      case '\'': {
        bool& open = c == '"' ? in_double : in_single;
        open = !open;
        ++i_;
        if (!open) {
          SkipFiller();
          if (i_ >= n_ || s_[i_] != ':') {
            Message("Invalid Key at position " + Position(i_) + " : " + key);
            return JsonString::InArena(*arena_, key);
          }
        }
        break;
      }
      case ':':
        ++i_;
        if (!in_double && !in_single) return JsonString::InArena(*arena_, key);
        key.push_back(':');
        break;
      case '\r':
      case '\n':
      case '\t':
      case ' ':
        ++i_;
        break;
      default: {
        std::size_t end = i_ + 1;
        while (end < n_) {
          const char d = s_[end];
          if (d == '"' || d == '\'' || d == ':' || d == '\r' || d == '\n' || d == '\t' || d == ' ') break;
          ++end;
        }
        key.append(s_.substr(i_, end - i_));
        i_ = end;
      }
    }
  }
  return JsonString::InArena(*arena_, key);
}

// Where the run of ordinary string characters from `from` ends: at the
// closing quote, a backslash or the end of the text.
std::size_t Parser::PlainRunEnd(std::size_t from, char quote) const {
  const char* begin = s_.data() + from;
  const std::size_t length = n_ - from;
  const void* q = std::memchr(begin, quote, length);
  const std::size_t to_quote = q ? static_cast<std::size_t>(static_cast<const char*>(q) - begin) : length;
  const void* b = std::memchr(begin, '\\', to_quote);
  return from + (b ? static_cast<std::size_t>(static_cast<const char*>(b) - begin) : to_quote);
}

JsonValue Parser::ParseString() {
  const char quote = s_[i_++];
  std::size_t end = PlainRunEnd(i_, quote);
  if (end >= n_ || s_[end] == quote) {
    JsonString plain = JsonString::InArena(*arena_, s_.substr(i_, end - i_));
    i_ = end < n_ ? end + 1 : n_;
    return JsonValue(std::move(plain));
  }
  // Strings do not nest, so one scratch text serves them all.
  std::string& text = scratch_;
  text.assign(s_.substr(i_, end - i_));
  i_ = end;
  while (i_ < n_) {
    const char c = s_[i_];
    if (c == quote) {
      ++i_;
      break;
    }
    if (c != '\\') {
      const std::size_t run = PlainRunEnd(i_, quote);
      text.append(s_.substr(i_, run - i_));
      i_ = run;
      continue;
    }
    if (++i_ >= n_) break;
    switch (s_[i_]) {
      case '"':
      case '\\':
      case '/':
      case '\'':
        text.push_back(s_[i_++]);
        break;
      case 'b':
        text.push_back('\b');
        ++i_;
        break;
      case 'f':
        text.push_back('\f');
        ++i_;
        break;
      case 'n':
        text.push_back('\n');
        ++i_;
        break;
      case 'r':
        text.push_back('\r');
        ++i_;
        break;
      case 't':
        text.push_back('\t');
        ++i_;
        break;
      case 'u':
        ++i_;
        ReadUnicodeEscape(text);
        break;
      default:
        break;  // the character after the backslash is read as an ordinary one
    }
  }
  return JsonValue(JsonString::InArena(*arena_, text));
}

// Up to four hex digits name one UTF-16 code unit; the four characters are
// passed over whatever they hold.
void Parser::ReadUnicodeEscape(std::string& out) {
  uint32_t unit = 0;
  for (std::size_t k = 0; k < 4 && i_ + k < n_; ++k) {
    const int digit = HexDigit(s_[i_ + k]);
    if (digit < 0) break;
    unit = unit * 16 + static_cast<uint32_t>(digit);
  }
  utf8::AppendCodeUnit(out, unit);
  std::size_t skipped = 0;
  while (skipped < 4 && i_ < n_) {
    const utf8::Sequence seq = utf8::Decode(s_, i_);
    i_ += seq.bytes;
    if (seq.units == 2 && skipped == 3) {
      // Only the high half of the pair was passed over; the low half is text.
      utf8::AppendCodeUnit(out, utf8::LowSurrogateOf(seq.code_point));
    }
    skipped += seq.units;
  }
}

JsonValue Parser::ParseNumber(Outcome& outcome) {
  SkipFiller();
  const std::size_t start = i_;
  while (i_ < n_ && IsNumberChar(s_[i_])) ++i_;
  if (i_ >= n_) return JsonValue();
  Decimal number;
  if (const char* error = Decimal::ParseInto(s_.substr(start, i_ - start), number)) {
    error_ = error;
    outcome = Outcome::Error;
    return JsonValue();
  }
  return JsonValue(number);
}

JsonValue Parser::ParseBoolean(Outcome& outcome) {
  if (s_.substr(i_, 4) == "true") {
    i_ += 4;
    return JsonValue(true);
  }
  if (s_.substr(i_, 5) == "false") {
    i_ += 5;
    return JsonValue(false);
  }
  if (Muted()) ++problems_;  // its message is left out, the problem still counts
  else Message("Invalid Boolean at position " + Position(i_) + " : " + std::string(s_.substr(i_)));
  outcome = Outcome::BadLiteral;
  return JsonValue(false);
}

JsonValue Parser::ParseNull(Outcome& outcome) {
  if (s_.substr(i_, 4) == "null") {
    i_ += 4;
    return JsonValue::Null();
  }
  if (Muted()) ++problems_;  // its message is left out, the problem still counts
  else Message("Invalid null value at position " + Position(i_) + " : " + std::string(s_.substr(i_)));
  outcome = Outcome::BadLiteral;
  return JsonValue();
}

}  // namespace orvana::json_parser
