#include "formats/json_parser.h"

#include <string>
#include <string_view>

#include "formats/json.h"
#include "formats/thread_scratch.h"

namespace orvana {

namespace {

struct LastParseMessages {
  std::string text;
};
std::string& ParserErrorsOfThisThread() { return ThreadScratch<LastParseMessages>().text; }

}  // namespace

namespace json_parser {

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
    JsonString key = ParseKey();
    Outcome outcome = Outcome::Value;
    JsonValue value = ParseValue(outcome);
    if (outcome == Outcome::Error) {
      Message(error_ + ": " + key.str());
      break;
    }
    if (large ? large->Exists(key) : PendingHasKey(base, key)) {
      Message(std::string(kDuplicateKeyText) + ": " + key.str());
      break;
    }
    if (large) {
      large->TryAdd(std::move(key), std::move(value));
    } else {
      pending_entries_.emplace_back(std::move(key), std::move(value));
      if (pending_entries_.size() - base >= kPendingMembers) {
        large = JsonTreeBuilder::TakeDictionary(pending_entries_, base, arena_);
      }
    }
  }
  --depth_;
  return JsonValue(large ? std::move(large) : JsonTreeBuilder::TakeDictionary(pending_entries_, base, arena_));
}

bool Parser::PendingHasKey(std::size_t base, std::string_view key) const {
  for (std::size_t k = base; k < pending_entries_.size(); ++k) {
    const std::string_view other = pending_entries_[k].first.view();
    // Keys of one object mostly differ in length or in their first character.
    if (other.size() == key.size() && (key.empty() || other[0] == key[0]) && other == key) return true;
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
    JsonValue value = items_wait_ ? ParseItem(outcome) : ParseValue(outcome);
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
  return JsonValue(JsonTreeBuilder::TakeCollection(pending_items_, base, arena_));
}

// An object is parsed in full, so every message is written as it would be,
// and then, if it had none, its tree goes again and it waits as its text:
// parsed on its own later, that text gives the very same tree.
JsonValue Parser::ParseItem(Outcome& outcome) {
  SkipFiller();
  // Objects inside a waiting one go with its tree, so they never wait themselves.
  if (in_item_ || i_ >= n_ || s_[i_] != '{' || depth_ >= kMaxDepth) return ParseValue(outcome);
  const std::size_t start = i_;
  const std::size_t problems = problems_;
  const JsonArena::Mark mark = arena_->Here();
  in_item_ = true;
  JsonValue value = ParseObject();
  in_item_ = false;
  outcome = Outcome::Value;
  if (problems_ != problems || i_ - start < kWaitingFrom) return value;
  value = JsonValue();  // nothing of its tree is alive any more
  arena_->Rewind(mark);
  return JsonValue(JsonTreeBuilder::WaitingDictionary(arena_, s_.substr(start, i_ - start)));
}

JsonValue ParseSlice(std::string_view text) {
  std::string errors;
  try {
    Parser parser(text, errors);
    return parser.Root();
  } catch (const std::exception&) {
    return JsonValue();
  }
}

}  // namespace json_parser

JsonValue ParseJsonKeepingText(std::shared_ptr<const std::string> text) {
  std::string& errors = ParserErrorsOfThisThread();
  errors.clear();
  if (!text) return JsonValue();
  try {
    json_parser::Parser parser(std::move(text), errors);
    return parser.Root();
  } catch (const std::exception& e) {
    errors += e.what();
    return JsonValue();
  }
}

JsonValue ParseJson(std::string_view text) {
  std::string& errors = ParserErrorsOfThisThread();
  errors.clear();
  try {
    json_parser::Parser parser(text, errors);
    return parser.Root();
  } catch (const std::exception& e) {
    // Only running out of memory can get here; the caller still gets no tree.
    errors += e.what();
    return JsonValue();
  }
}

const std::string& ParserErrors() { return ParserErrorsOfThisThread(); }

}  // namespace orvana
