#pragma once
// One registry branch in the text form of a regedit export ("Windows Registry
// Editor Version 5.00", "[HKEY_...\key]", "name"="text", "name"=dword:...).
// Used where no real registry exists; key and value names compare
// case-insensitively, as the registry does.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/platform/platform.h"

namespace orvana {

class RegHive {
 public:
  struct Value {
    enum class Kind { Text, Dword, Other };
    std::string name;
    Kind kind = Kind::Text;
    std::string text;    // Text: the value; Other: the raw data after "=", kept as read
    uint32_t dword = 0;
  };
  struct Key {
    std::string path;  // below the branch, "\"-separated, no leading "\"
    std::vector<Value> values;
    std::unordered_map<std::string, std::size_t> index;  // folded name -> position in values
  };

  // rootName: "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE". Lines that do not
  // parse, and sections of another branch, are skipped.
  static RegHive Parse(std::string_view text, std::string_view rootName);
  std::string Format(std::string_view rootName) const;

  RegValue Read(std::string_view subkey, std::string_view name) const;
  void SetText(std::string_view subkey, std::string_view name, std::string_view text);
  void SetDword(std::string_view subkey, std::string_view name, uint32_t value);
  // True when the value existed.
  bool Delete(std::string_view subkey, std::string_view name);

  const std::vector<Key>& Keys() const { return keys_; }

 private:
  std::vector<Key> keys_;
  // Folded (lower-case) key path -> position in keys_: a file of ten
  // thousand keys is looked up by name, not walked.
  std::unordered_map<std::string, std::size_t> keyIndex_;
  static std::string Folded(std::string_view text);
  Key* FindKey(std::string_view subkey);
  const Key* FindKey(std::string_view subkey) const;
  Key& OpenKey(std::string_view subkey);
  Value& OpenValue(std::string_view subkey, std::string_view name);
};

const char* RegRootName(RegRoot root);

}  // namespace orvana
