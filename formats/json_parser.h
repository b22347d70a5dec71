#pragma once
// The parser behind ParseJson, shared by the files that hold its steps:
// json_parser.cpp (filler, values, containers), json_parser_tokens.cpp
// (keys, strings, numbers, literals), json_parser_messages.cpp.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json_value.h"

namespace orvana {

// Moves the finished members of a container, waiting at the top of a stack,
// into a new container of exactly their number, made in the answer's arena.
struct JsonTreeBuilder {
  static DictionaryPtr NewDictionary(const JsonArenaRef& arena) {
    return std::allocate_shared<Dictionary>(JsonArenaAllocator<Dictionary>(arena), arena.get());
  }

  static DictionaryPtr TakeDictionary(std::vector<Dictionary::Entry>& pending, std::size_t from,
                                      const JsonArenaRef& arena) {
    DictionaryPtr dict = NewDictionary(arena);
    dict->entries_.reserve(pending.size() - from);
    for (std::size_t k = from; k < pending.size(); ++k) dict->entries_.push_back(std::move(pending[k]));
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
    return dict;
  }

  // An object that waits as its text, a clean slice of the arena's text.
  static DictionaryPtr WaitingDictionary(const JsonArenaRef& arena, std::string_view text) {
    DictionaryPtr dict = NewDictionary(arena);
    dict->waiting_ = std::make_unique<Dictionary::Waiting>(Dictionary::Waiting{text, nullptr});
    return dict;
  }

  static CollectionPtr TakeCollection(std::vector<JsonValue>& pending, std::size_t from, const JsonArenaRef& arena) {
    CollectionPtr list = std::allocate_shared<Collection>(JsonArenaAllocator<Collection>(arena), arena.get());
    list->items_.reserve(pending.size() - from);
    for (std::size_t k = from; k < pending.size(); ++k) list->items_.push_back(std::move(pending[k]));
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
    return list;
  }
};

namespace json_parser {

// A hostile answer must neither exhaust the stack nor the memory: containers
// nest at most this deep, and messages stop growing past this size.
inline constexpr int kMaxDepth = 512;
inline constexpr std::size_t kMessagesCap = 4u << 20;
inline constexpr std::size_t kExcerptUnits = 20;
inline constexpr std::size_t kPendingMembers = 16;
inline constexpr std::size_t kKeptRoom = 4096;
// Objects in arrays shorter than this are built at once even where they could
// wait as text: their tree costs less than the waiting.
inline constexpr std::size_t kWaitingFrom = 128;

// What a value step left behind: a value, an error its container reports and
// ends on, or an invalid literal whose message is already written.
enum class Outcome { Value, Error, BadLiteral };

inline constexpr auto kFillerStart = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : std::string_view("\r\n\t ()/*")) table[c] = true;
  return table;
}();

struct PendingRoom {
  std::vector<Dictionary::Entry> entries;
  std::vector<JsonValue> items;
};
PendingRoom& ThisThreadsRoom();

// One object's text, parsed on its own (no message survives the parse).
JsonValue ParseSlice(std::string_view text);

class Parser {
 public:
  Parser(std::string_view text, std::string& errors) : s_(text), n_(text.size()), errors_(errors) {}
  // Objects in arrays that parse without a message are kept as their text,
  // which `text` must hold and the arena keeps, and parsed again when read.
  Parser(std::shared_ptr<const std::string> text, std::string& errors)
      : s_(*text), n_(s_.size()), errors_(errors), items_wait_(true) {
    arena_->KeepText(std::move(text));
  }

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
  const bool items_wait_ = false;
  bool in_item_ = false;
  // Every problem counts here, whether or not its message is still written.
  std::size_t problems_ = 0;
  std::string error_;  // description of the error the last value raised
  bool messages_capped_ = false;
  // Positions are asked for in increasing order, so counting goes on from the last one.
  std::size_t counted_bytes_ = 0;
  std::size_t counted_units_ = 0;
  bool have_tail_ = false;
  std::string tail_;
  std::string scratch_;  // a string with escapes while it is decoded
  // Members of the open containers; the room is kept from parse to parse on
  // each thread, so it is not grown anew every time.
  PendingRoom& room_ = ThisThreadsRoom();
  JsonArenaRef arena_ = std::make_shared<JsonArena>();
  std::vector<Dictionary::Entry>& pending_entries_ = room_.entries;
  std::vector<JsonValue>& pending_items_ = room_.items;

  // Called before every token; most of the time there is no filler at all.
  void SkipFiller() {
    if (i_ < n_ && !kFillerStart[static_cast<unsigned char>(s_[i_])]) return;
    SkipFillerRun();
  }
  void SkipFillerRun();
  bool QuickKey(JsonString& key);
  JsonValue ParseValue(Outcome& outcome);
  JsonValue ParseObject();
  JsonValue ParseArray();
  JsonValue ParseItem(Outcome& outcome);
  JsonString ParseKey();
  JsonValue ParseString();
  std::size_t PlainRunEnd(std::size_t from, char quote) const;
  void ReadUnicodeEscape(std::string& out);
  JsonValue ParseNumber(Outcome& outcome);
  JsonValue ParseBoolean(Outcome& outcome);
  JsonValue ParseNull(Outcome& outcome);
  JsonValue TooDeep(Outcome& outcome);
  bool PendingHasKey(std::size_t base, std::string_view key) const;

  std::string Position(std::size_t at);
  const std::string& Tail();
  std::string Excerpt();
  void Message(std::string text);
  void ReleaseRoom();
  // Past the cap a message is not even built: some quote the whole rest of the text.
  bool Muted();
};

}  // namespace json_parser
}  // namespace orvana
