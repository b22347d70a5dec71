#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formats/decimal.h"
#include "formats/json.h"
#include "formats/utf8.h"

namespace orvana {

// Moves the finished members of a container, waiting at the top of a stack,
// into a new container of exactly their number.
struct JsonTreeBuilder {
  static DictionaryPtr TakeDictionary(std::vector<Dictionary::Entry>& pending, std::size_t from) {
    DictionaryPtr dict = Dictionary::Create();
    dict->entries_.reserve(pending.size() - from);
    for (std::size_t k = from; k < pending.size(); ++k) dict->entries_.push_back(std::move(pending[k]));
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
    return dict;
  }

  static CollectionPtr TakeCollection(std::vector<JsonValue>& pending, std::size_t from) {
    CollectionPtr list = Collection::Create();
    list->items_.reserve(pending.size() - from);
    for (std::size_t k = from; k < pending.size(); ++k) list->items_.push_back(std::move(pending[k]));
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
    return list;
  }
};

namespace {

// A hostile answer must neither exhaust the stack nor the memory: containers
// nest at most this deep, and messages stop growing past this size.
constexpr int kMaxDepth = 512;
constexpr std::size_t kMessagesCap = 4u << 20;
constexpr std::size_t kExcerptUnits = 20;
constexpr std::size_t kPendingMembers = 16;
constexpr std::size_t kKeptRoom = 4096;

thread_local std::string g_parser_errors;

// What a value step left behind: a value, an error its container reports and
// ends on, or an invalid literal whose message is already written.
enum class Outcome { Value, Error, BadLiteral };

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

constexpr auto kFillerStart = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : std::string_view("\r\n\t ()/*")) table[c] = true;
  return table;
}();

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  Parser(std::string_view text, std::string& errors) : s_(text), n_(text.size()), errors_(errors) {}

  ~Parser() { ReleaseRoom(); }

  JsonValue Root() {
    SkipFiller();
    if (i_ < n_ && s_[i_] == '{') return ParseObject();
    if (i_ < n_ && s_[i_] == '[') return ParseArray();
    errors_ = "Invalid JSON";
    return JsonValue();
  }

 private:
  std::string_view s_;
  std::size_t n_;
  std::size_t i_ = 0;  // byte offset; messages show it as a 1-based UTF-16 position
  int depth_ = 0;
  std::string& errors_;
  std::string error_;  // description of the error the last value raised
  bool messages_capped_ = false;
  // Positions are asked for in increasing order, so counting goes on from the last one.
  std::size_t counted_bytes_ = 0;
  std::size_t counted_units_ = 0;
  bool have_tail_ = false;
  std::string tail_;
  // Kept from parse to parse, so their room is not grown anew every time.
  static thread_local std::vector<Dictionary::Entry> pending_entries_;
  static thread_local std::vector<JsonValue> pending_items_;

  // Called before every token; most of the time there is no filler at all.
  void SkipFiller() {
    if (i_ < n_ && !kFillerStart[static_cast<unsigned char>(s_[i_])]) return;
    SkipFillerRun();
  }
  void SkipFillerRun();
  bool QuickKey(std::string& key);
  JsonValue ParseValue(Outcome& outcome);
  JsonValue ParseObject();
  JsonValue ParseArray();
  std::string ParseKey();
  JsonValue ParseString();
  std::size_t PlainRunEnd(std::size_t from, char quote) const;
  void ReadUnicodeEscape(std::string& out);
  JsonValue ParseNumber(Outcome& outcome);
  JsonValue ParseBoolean(Outcome& outcome);
  JsonValue ParseNull(Outcome& outcome);
  JsonValue TooDeep(Outcome& outcome);
  bool PendingHasKey(std::size_t base, const std::string& key) const;

  std::string Position(std::size_t at);
  const std::string& Tail();
  std::string Excerpt() { return utf8::TakeUnits(s_, i_, kExcerptUnits); }
  void Message(std::string text);
  static void ReleaseRoom();
  // Past the cap a message is not even built: some quote the whole rest of the text.
  bool Muted();
};

bool Parser::Muted() {
  if (!messages_capped_ && errors_.size() >= kMessagesCap) {
    messages_capped_ = true;
    errors_ += "Further parser messages left out\r\n";
  }
  return messages_capped_;
}

thread_local std::vector<Dictionary::Entry> Parser::pending_entries_;
thread_local std::vector<JsonValue> Parser::pending_items_;

void Parser::ReleaseRoom() {
  // Whatever a failure left behind goes; room beyond a usual answer is given back.
  pending_entries_.clear();
  pending_items_.clear();
  if (pending_entries_.capacity() > kKeptRoom) pending_entries_.shrink_to_fit();
  if (pending_items_.capacity() > kKeptRoom) pending_items_.shrink_to_fit();
}

void Parser::Message(std::string text) {
  if (Muted()) return;
  errors_ += text;
  errors_ += "\r\n";
}

std::string Parser::Position(std::size_t at) {
  if (at < counted_bytes_) {
    counted_bytes_ = 0;
    counted_units_ = 0;
  }
  counted_units_ += utf8::CountUnits(s_, counted_bytes_, at);
  counted_bytes_ = at;
  return std::to_string(counted_units_ + 1);
}

const std::string& Parser::Tail() {
  if (!have_tail_) {
    tail_ = utf8::LastUnits(s_, kExcerptUnits);
    have_tail_ = true;
  }
  return tail_;
}

void Parser::SkipFillerRun() {
  bool start = false;
  bool comment = false;
  bool block = false;
  for (; i_ < n_; ++i_) {
    switch (s_[i_]) {
      case '\r':
      case '\n':
        if (!block) start = comment = false;
        break;
      case '\t':
      case ' ':
      case '(':
      case ')':
        break;
      case '/':
        if (!block) {
          if (start) {
            start = false;
            comment = true;
          } else {
            start = true;
            comment = block = false;
          }
        } else if (start) {
          block = start = comment = false;
        }
        break;
      case '*':
        if (start) {
          start = false;
          comment = block = true;
        } else {
          start = true;
        }
        break;
      default:
        if (!comment) return;
    }
  }
}

JsonValue Parser::ParseValue(Outcome& outcome) {
  SkipFiller();
  outcome = Outcome::Value;
  if (i_ >= n_) return ParseNumber(outcome);
  switch (s_[i_]) {
    case '{':
      if (depth_ >= kMaxDepth) return TooDeep(outcome);
      return ParseObject();
    case '[':
      if (depth_ >= kMaxDepth) return TooDeep(outcome);
      return ParseArray();
    case '"':
    case '\'':
      return ParseString();
    case 't':
    case 'f':
      return ParseBoolean(outcome);
    case 'n':
      return ParseNull(outcome);
    default:
      return ParseNumber(outcome);
  }
}

// The container that would nest too deep is passed over as a whole, so the
// containers around it go on after it.
JsonValue Parser::TooDeep(Outcome& outcome) {
  error_ = "Nesting deeper than " + std::to_string(kMaxDepth) + " levels at position " + Position(i_);
  std::size_t open = 0;
  char quote = 0;
  for (; i_ < n_; ++i_) {
    const char c = s_[i_];
    if (quote != 0) {
      if (c == '\\') {
        ++i_;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{' || c == '[') {
      ++open;
    } else if ((c == '}' || c == ']') && --open == 0) {
      ++i_;
      break;
    }
  }
  if (i_ > n_) i_ = n_;
  outcome = Outcome::Error;
  return JsonValue();
}

JsonValue Parser::ParseObject() {
  // Members wait on a stack shared by all open objects until the object ends,
  // so its entries are allocated once at their final size. A large object
  // moves into its dictionary early, where a hash index finds duplicates.
  const std::size_t base = pending_entries_.size();
  DictionaryPtr large;
  ++i_;
  ++depth_;
  for (;;) {
    SkipFiller();
    if (i_ >= n_) {
      Message("Missing '}': " + Tail());
      break;
    }
    if (s_[i_] == '}') {
      ++i_;
      break;
    }
    if (s_[i_] == ',') {
      ++i_;
      SkipFiller();
    }
    std::string key = ParseKey();
    Outcome outcome = Outcome::Value;
    JsonValue value = ParseValue(outcome);
    if (outcome == Outcome::Error) {
      Message(error_ + ": " + key);
      break;
    }
    if (large ? large->Exists(key) : PendingHasKey(base, key)) {
      Message(std::string(kDuplicateKeyText) + ": " + key);
      break;
    }
    if (large) {
      large->TryAdd(std::move(key), std::move(value));
    } else {
      pending_entries_.emplace_back(std::move(key), std::move(value));
      if (pending_entries_.size() - base >= kPendingMembers) {
        large = JsonTreeBuilder::TakeDictionary(pending_entries_, base);
      }
    }
  }
  --depth_;
  return JsonValue(large ? std::move(large) : JsonTreeBuilder::TakeDictionary(pending_entries_, base));
}

bool Parser::PendingHasKey(std::size_t base, const std::string& key) const {
  for (std::size_t k = base; k < pending_entries_.size(); ++k) {
    if (pending_entries_[k].first == key) return true;
  }
  return false;
}

JsonValue Parser::ParseArray() {
  const std::size_t base = pending_items_.size();
  ++i_;
  ++depth_;
  for (;;) {
    SkipFiller();
    if (i_ >= n_) {
      Message("Missing ']': " + Tail());
      break;
    }
    if (s_[i_] == ']') {
      ++i_;
      break;
    }
    if (s_[i_] == ',') {
      ++i_;
      SkipFiller();
    }
    Outcome outcome = Outcome::Value;
    JsonValue value = ParseValue(outcome);
    if (outcome == Outcome::Error) {
      Message(error_ + ": " + Excerpt());
      break;
    }
    // The invalid literal did not move the position, so reading on would
    // meet it again for ever; its message is written, the array ends here.
    if (outcome == Outcome::BadLiteral) break;
    pending_items_.push_back(std::move(value));
  }
  --depth_;
  return JsonValue(JsonTreeBuilder::TakeCollection(pending_items_, base));
}

// The usual key, "name": with nothing in the name that the key rules would
// drop or treat apart, read in one piece.
bool Parser::QuickKey(std::string& key) {
  if (i_ >= n_ || s_[i_] != '"') return false;
  std::size_t end = i_ + 1;
  while (end < n_) {
    const char c = s_[end];
    if (c == '"') break;
    if (c == '\'' || c == ':' || c == ' ' || c == '\t' || c == '\r' || c == '\n') return false;
    ++end;
  }
  if (end + 1 >= n_ || s_[end + 1] != ':') return false;
  key.assign(s_.substr(i_ + 1, end - i_ - 1));
  i_ = end + 2;
  return true;
}

std::string Parser::ParseKey() {
  SkipFiller();
  std::string key;
  if (QuickKey(key)) return key;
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
            return key;
          }
        }
        break;
      }
      case ':':
        ++i_;
        if (!in_double && !in_single) return key;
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
  return key;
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
    std::string plain(s_.substr(i_, end - i_));
    i_ = end < n_ ? end + 1 : n_;
    return JsonValue(std::move(plain));
  }
  std::string text(s_.substr(i_, end - i_));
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
  return JsonValue(std::string(text));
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
  if (!Muted()) Message("Invalid Boolean at position " + Position(i_) + " : " + std::string(s_.substr(i_)));
  outcome = Outcome::BadLiteral;
  return JsonValue(false);
}

JsonValue Parser::ParseNull(Outcome& outcome) {
  if (s_.substr(i_, 4) == "null") {
    i_ += 4;
    return JsonValue::Null();
  }
  if (!Muted()) Message("Invalid null value at position " + Position(i_) + " : " + std::string(s_.substr(i_)));
  outcome = Outcome::BadLiteral;
  return JsonValue();
}

}  // namespace

JsonValue ParseJson(std::string_view text) {
  g_parser_errors.clear();
  try {
    Parser parser(text, g_parser_errors);
    return parser.Root();
  } catch (const std::exception& e) {
    // Only running out of memory can get here; the caller still gets no tree.
    g_parser_errors += e.what();
    return JsonValue();
  }
}

const std::string& ParserErrors() { return g_parser_errors; }

}  // namespace orvana
