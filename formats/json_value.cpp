/*
 * Gives JsonValue its text form and implements the lookups and changes of Dictionary and
 * Collection. A Dictionary finds a key by scanning its entries, or, once it holds kIndexFrom
 * entries or more, through a hash index that each lookup first brings up to date. A dictionary
 * that waits as text passes every read and change to the tree that Parsed() builds and keeps until
 * ReleaseParsed(). GetDictItem walks a key path through nested dictionaries by Item, so keys it
 * asks for and does not find gain empty entries.
 */
#include "formats/json_value.h"

#include "formats/json_parser.h"

namespace orvana {

namespace {

// This is the entry count at which FindIndex stops scanning and uses the hash index: with 11
// entries it compares keys one by one, and with 12 it builds the index.
constexpr std::size_t kIndexFrom = 12;

}  // namespace

std::optional<std::string> JsonValue::TextForm() const {
  switch (kind()) {
    case Kind::Empty:
      return std::string();
    case Kind::Boolean:
      return std::string(AsBool() ? "True" : "False");
    case Kind::Number:
      return AsNumber().ToString();
    case Kind::Text:
      return std::string(AsText());
    default:
      return std::nullopt;
  }
}

// Returns the position of key in entries_, or kNotFound. The index gets one hash per entry in
// entry order, so with 14 entries and an index of size 12 only positions 12 and 13 are added
// before the lookup.
std::size_t Dictionary::FindIndex(std::string_view key) const {
  if (entries_.size() < kIndexFrom) {
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      if (entries_[k].first == key) return k;
    }
    return kNotFound;
  }
  // Entries are only ever appended, so the index catches up from its size.
  if (!index_) index_ = std::make_unique<Index>();
  const std::hash<std::string_view> hash;
  for (std::size_t k = index_->size(); k < entries_.size(); ++k) index_->emplace(hash(entries_[k].first.view()), k);
  // Different keys can share a hash, so each position under it is checked against the stored key
  // before it is returned.
  const auto [from, to] = index_->equal_range(hash(key));
  for (auto it = from; it != to; ++it) {
    if (entries_[it->second].first == key) return it->second;
  }
  return kNotFound;
}

// Callers reach this only when waiting_ is set, as Opened() and the members below check. A text
// that does not give a dictionary leaves a fresh empty one, so a caller always gets a Dictionary.
Dictionary& Dictionary::Parsed() const {
  Waiting& w = *waiting_;
  if (!w.parsed) {
    // The text parsed cleanly as part of its answer, so on its own it gives
    // the same tree; only running out of memory leaves it empty.
    JsonValue tree = json_parser::ParseSlice(w.text);
    w.parsed = tree.IsDictionary() ? tree.AsDictionary() : Create();
  }
  return *w.parsed;
}

// After the tree is reset, the next Parsed() call parses the waiting text again.
void Dictionary::ReleaseParsed() noexcept {
  if (waiting_) waiting_->parsed.reset();
}

const JsonValue* Dictionary::Find(std::string_view key) const {
  if (waiting_) return Parsed().Find(key);
  const std::size_t k = FindIndex(key);
  return k == kNotFound ? nullptr : &entries_[k].second;
}

bool Dictionary::TryAdd(JsonString&& key, JsonValue&& value) {
  if (waiting_) return Parsed().TryAdd(std::move(key), std::move(value));
  // The duplicate check comes before the append, so a rejected call leaves both key and value
  // unmoved.
  if (FindIndex(key) != kNotFound) return false;
  entries_.emplace_back(std::move(key), std::move(value));
  return true;
}

void Dictionary::Add(JsonString key, JsonValue value) {
  if (!TryAdd(std::move(key), std::move(value))) throw DuplicateKeyError(kDuplicateKeyText);
}

void Dictionary::Set(std::string_view key, JsonValue value) {
  if (waiting_) return Parsed().Set(key, std::move(value));
  const std::size_t k = FindIndex(key);
  // An existing key keeps its place in insertion order, and only its value is replaced.
  if (k != kNotFound) {
    entries_[k].second = std::move(value);
    return;
  }
  entries_.emplace_back(JsonString(key), std::move(value));
}

JsonValue& Dictionary::Item(std::string_view key) {
  if (waiting_) return Parsed().Item(key);
  const std::size_t k = FindIndex(key);
  if (k != kNotFound) return entries_[k].second;
  // A plain read of an absent key grows the dictionary. The returned reference is valid only until
  // the entry list next grows.
  entries_.emplace_back(JsonString(key), JsonValue());
  return entries_.back().second;
}

JsonValue& Collection::Item(std::size_t position) {
  // Converts the 1-based position to the vector's 0-based one, so position 0 and Count()+1 both
  // throw.
  if (position < 1 || position > items_.size()) throw std::out_of_range("Subscript out of range");
  return items_[position - 1];
}

// Each key is looked up in the last container found. A scalar becomes the result but current stays
// where it is: with path {"a","b"} where "a" holds 5, "b" is then read from the same dictionary.
JsonValue GetDictItem(const JsonValue& container, const std::vector<std::string>& path) {
  try {
    // An empty path, or one that never reaches a dictionary, gives empty text.
    JsonValue result{std::string()};
    JsonValue current = container;
    for (const std::string& key : path) {
      // Only a dictionary can be read by a name; anything else keeps both.
      if (!current.IsDictionary() || !current.AsDictionary()) continue;
      JsonValue found = current.AsDictionary()->Item(key);
      if (found.IsContainer()) {
        result = found;
        current = std::move(found);
      } else if (found.IsEmpty()) {
        result = JsonValue(std::string());
      } else {
        result = std::move(found);
      }
    }
    return result;
  } catch (...) {
    return JsonValue(std::string());
  }
}

}  // namespace orvana
