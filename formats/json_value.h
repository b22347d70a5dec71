#pragma once
// The value model of a parsed JSON tree.
//
// Texts are UTF-8 bytes (JsonString: short ones inline, parsed long ones in
// the answer's arena). A lone UTF-16 surrogate that a "\uD800" escape names
// is kept as its three-byte generalized UTF-8 form (WTF-8), so every code
// unit the input can name survives a parse/serialize round trip.
//
// A value is 24 bytes: parsed trees hold a great many of them.
//
// Containers are shared: copying a JsonValue that holds a Dictionary or a
// Collection copies the reference, not the tree (the DB dictionary of a
// recording holds the very user-field collection of the parsed answer).
#include <cstddef>
#include <cstdint>
#include <new>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "formats/decimal.h"
#include "formats/json_arena.h"
#include "formats/json_string.h"

namespace orvana {

class Dictionary;
class Collection;
using DictionaryPtr = std::shared_ptr<Dictionary>;
using CollectionPtr = std::shared_ptr<Collection>;

struct JsonEmpty {
  bool operator==(const JsonEmpty&) const = default;
};
struct JsonNull {
  bool operator==(const JsonNull&) const = default;
};

class JsonValue {
 public:
  enum class Kind : uint8_t { Empty, Null, Boolean, Number, Text, Dictionary, Collection };

  JsonValue() noexcept {}  // the empty value
  JsonValue(JsonNull) noexcept : kind_(Kind::Null) {}
  JsonValue(bool b) noexcept : kind_(Kind::Boolean) { u_.boolean = b; }
  JsonValue(Decimal d) noexcept : kind_(Kind::Number) { new (&u_.number) Decimal(d); }
  JsonValue(JsonString s) noexcept : kind_(Kind::Text) { new (&u_.text) JsonString(std::move(s)); }
  JsonValue(const std::string& s) : JsonValue(JsonString(s)) {}
  JsonValue(const char* s) : JsonValue(JsonString(s)) {}
  JsonValue(std::string_view s) : JsonValue(JsonString(s)) {}
  JsonValue(DictionaryPtr d) noexcept : kind_(Kind::Dictionary) { new (&u_.dictionary) DictionaryPtr(std::move(d)); }
  JsonValue(CollectionPtr c) noexcept : kind_(Kind::Collection) { new (&u_.collection) CollectionPtr(std::move(c)); }

  JsonValue(const JsonValue& other) { CopyFrom(other); }
  JsonValue(JsonValue&& other) noexcept { MoveFrom(std::move(other)); }
  JsonValue& operator=(const JsonValue& other) {
    if (this != &other) {
      JsonValue copy(other);
      Destroy();
      MoveFrom(std::move(copy));
    }
    return *this;
  }
  JsonValue& operator=(JsonValue&& other) noexcept {
    if (this != &other) {
      // `other` may live inside what this value holds (a member of its own container).
      JsonValue taken(std::move(other));
      Destroy();
      MoveFrom(std::move(taken));
    }
    return *this;
  }
  ~JsonValue() { Destroy(); }

  static JsonValue Null() { return JsonValue(JsonNull{}); }

  Kind kind() const noexcept { return kind_; }
  bool IsEmpty() const { return kind() == Kind::Empty; }
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsBool() const { return kind() == Kind::Boolean; }
  bool IsNumber() const { return kind() == Kind::Number; }
  bool IsText() const { return kind() == Kind::Text; }
  bool IsDictionary() const { return kind() == Kind::Dictionary; }
  bool IsCollection() const { return kind() == Kind::Collection; }
  bool IsContainer() const { return IsDictionary() || IsCollection(); }

  // Accessors; calling the wrong one throws std::bad_variant_access.
  bool AsBool() const { return Expect(Kind::Boolean), u_.boolean; }
  const Decimal& AsNumber() const { return Expect(Kind::Number), u_.number; }
  // A view of the text; it lives as long as this value (and its tree).
  std::string_view AsText() const { return Expect(Kind::Text), u_.text.view(); }
  const DictionaryPtr& AsDictionary() const { return Expect(Kind::Dictionary), u_.dictionary; }
  const CollectionPtr& AsCollection() const { return Expect(Kind::Collection), u_.collection; }

  // The text a value has when a program writes it as text: empty gives "",
  // booleans "True"/"False", numbers their plain decimal text, texts
  // themselves. Null and containers have no text form (nullopt).
  std::optional<std::string> TextForm() const;
  // TextForm, or "" where there is none.
  std::string ToText() const { return TextForm().value_or(std::string()); }

 private:
  // A tagged union of 24 bytes: parsed trees hold many values.
  union Payload {
    Payload() noexcept {}
    ~Payload() {}
    bool boolean;
    Decimal number;
    JsonString text;
    DictionaryPtr dictionary;
    CollectionPtr collection;
  };
  Kind kind_ = Kind::Empty;
  Payload u_;

  void Expect(Kind k) const {
    if (kind_ != k) throw std::bad_variant_access();
  }
  void Destroy() noexcept {
    switch (kind_) {
      case Kind::Text:
        u_.text.~JsonString();
        break;
      case Kind::Dictionary:
        u_.dictionary.~DictionaryPtr();
        break;
      case Kind::Collection:
        u_.collection.~CollectionPtr();
        break;
      default:
        break;
    }
    kind_ = Kind::Empty;
  }
  void CopyFrom(const JsonValue& other) {
    switch (other.kind_) {
      case Kind::Text:
        new (&u_.text) JsonString(other.u_.text);
        break;
      case Kind::Dictionary:
        new (&u_.dictionary) DictionaryPtr(other.u_.dictionary);
        break;
      case Kind::Collection:
        new (&u_.collection) CollectionPtr(other.u_.collection);
        break;
      case Kind::Number:
        new (&u_.number) Decimal(other.u_.number);
        break;
      case Kind::Boolean:
        u_.boolean = other.u_.boolean;
        break;
      default:
        break;
    }
    kind_ = other.kind_;
  }
  // Leaves `other` empty.
  void MoveFrom(JsonValue&& other) noexcept {
    switch (other.kind_) {
      case Kind::Text:
        new (&u_.text) JsonString(std::move(other.u_.text));
        break;
      case Kind::Dictionary:
        new (&u_.dictionary) DictionaryPtr(std::move(other.u_.dictionary));
        break;
      case Kind::Collection:
        new (&u_.collection) CollectionPtr(std::move(other.u_.collection));
        break;
      case Kind::Number:
        new (&u_.number) Decimal(other.u_.number);
        break;
      case Kind::Boolean:
        u_.boolean = other.u_.boolean;
        break;
      default:
        break;
    }
    kind_ = other.kind_;
    other.Destroy();
  }
};

inline constexpr const char* kDuplicateKeyText = "Duplicate key";

// Raised by Dictionary::Add for a key that is already present.
class DuplicateKeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A JSON object: case-sensitive unique keys in insertion order.
//
// An object of a large answer may wait as its text (see ParseJsonKeepingText):
// it is parsed when first read and its tree is kept until ReleaseParsed().
// Every member function reads that tree, so a reader cannot tell the two
// kinds apart; changes made to such an object go with its tree.
class Dictionary {
 public:
  using Entry = std::pair<JsonString, JsonValue>;
  using EntryList = std::vector<Entry, JsonArenaListAllocator<Entry>>;

  static DictionaryPtr Create() { return std::make_shared<Dictionary>(); }

  Dictionary() = default;
  // Its entries live in the parser's arena.
  explicit Dictionary(JsonArena* arena) : entries_(JsonArenaListAllocator<Entry>(arena)) {}
  // A copy has the same entries (sharing their containers) and builds its own index.
  Dictionary(const Dictionary& other) : entries_(other.Opened().entries_) {}
  Dictionary& operator=(const Dictionary& other) {
    if (this != &other) {
      entries_ = other.Opened().entries_;
      index_.reset();
      waiting_.reset();
    }
    return *this;
  }
  // Entries in an arena are copied out rather than taken: the arena is kept
  // alive by the shared pointer of the dictionary they came from.
  Dictionary(Dictionary&& other)
      : entries_(other.InArenaOrWaiting() ? EntryList(other.Opened().entries_) : std::move(other.entries_)) {}
  Dictionary& operator=(Dictionary&& other) {
    if (this != &other) {
      if (other.InArenaOrWaiting() || entries_.get_allocator().arena()) {
        entries_ = other.Opened().entries_;
      } else {
        entries_ = std::move(other.entries_);
      }
      index_.reset();
      waiting_.reset();
    }
    return *this;
  }

  std::size_t Count() const { return Opened().entries_.size(); }
  bool Exists(std::string_view key) const { return Find(key) != nullptr; }

  // Adds a new key; throws DuplicateKeyError when it exists (entry unchanged).
  void Add(JsonString key, JsonValue value);
  // Add without the exception: false when the key exists, and then neither
  // the dictionary nor the arguments are changed.
  bool TryAdd(JsonString&& key, JsonValue&& value);
  // Creates or replaces.
  void Set(std::string_view key, JsonValue value);
  // Reading access with the container's own rule: an absent key is inserted
  // with the empty value, and that empty value is returned.
  JsonValue& Item(std::string_view key);
  // Looks without inserting; nullptr when absent.
  const JsonValue* Find(std::string_view key) const;

  const EntryList& Entries() const { return Opened().entries_; }

  // An object waiting as its text lets its parsed tree go (what was read
  // from it stays valid where it was copied or shared); the next read parses
  // it again. No effect on any other object.
  void ReleaseParsed() noexcept;

 private:
  friend struct JsonTreeBuilder;  // the parser fills finished containers at once

  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  EntryList entries_;
  // Built lazily once the dictionary grows past a few entries; small objects,
  // the usual case, are scanned instead.
  // Hash of a key to its positions; the keys themselves are compared in the
  // entries (a short key is inline and moves when the entry list grows).
  using Index = std::unordered_multimap<std::size_t, std::size_t>;
  mutable std::unique_ptr<Index> index_;
  // The text of an object that waits to be parsed, and its tree once read.
  struct Waiting {
    std::string_view text;
    DictionaryPtr parsed;
  };
  mutable std::unique_ptr<Waiting> waiting_;

  // This dictionary, or the tree of a waiting one (parsed now if need be).
  const Dictionary& Opened() const { return waiting_ ? Parsed() : *this; }
  Dictionary& Opened() { return waiting_ ? Parsed() : *this; }
  Dictionary& Parsed() const;
  bool InArenaOrWaiting() const { return entries_.get_allocator().arena() || waiting_; }
  std::size_t FindIndex(std::string_view key) const;
};

// A JSON array; positions count from 1.
class Collection {
 public:
  using ItemList = std::vector<JsonValue, JsonArenaListAllocator<JsonValue>>;

  static CollectionPtr Create() { return std::make_shared<Collection>(); }

  Collection() = default;
  explicit Collection(JsonArena* arena) : items_(JsonArenaListAllocator<JsonValue>(arena)) {}
  Collection(const Collection&) = default;
  Collection& operator=(const Collection&) = default;
  // As Dictionary's: items in an arena are copied out, not taken.
  Collection(Collection&& other)
      : items_(other.items_.get_allocator().arena() ? ItemList(other.items_) : std::move(other.items_)) {}
  Collection& operator=(Collection&& other) {
    if (this != &other) {
      if (other.items_.get_allocator().arena() || items_.get_allocator().arena()) {
        items_ = other.items_;
      } else {
        items_ = std::move(other.items_);
      }
    }
    return *this;
  }

  std::size_t Count() const { return items_.size(); }
  void Add(JsonValue value) { items_.push_back(std::move(value)); }
  // 1-based; throws std::out_of_range outside 1..Count().
  JsonValue& Item(std::size_t position);
  const ItemList& Items() const { return items_; }

 private:
  friend struct JsonTreeBuilder;

  ItemList items_;
};

// Walks a key path from a container and returns the value found, a container,
// or empty text for anything absent or empty. Never throws. Reads dictionaries
// through Dictionary::Item, so absent keys it asks for get empty entries.
// A value that is not a container keeps the current container for the next
// key of the path (see the recording mapping).
JsonValue GetDictItem(const JsonValue& container, const std::vector<std::string>& path);
// One key. A template, so that a braced key path such as {"result", "state"}
// (which std::string could also take as two iterators) means the path.
template <class Key, std::enable_if_t<std::is_convertible_v<const Key&, std::string_view>, int> = 0>
JsonValue GetDictItem(const JsonValue& container, const Key& key) {
  return GetDictItem(container, std::vector<std::string>{std::string(std::string_view(key))});
}

}  // namespace orvana
