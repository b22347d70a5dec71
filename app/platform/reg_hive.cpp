#include "app/platform/reg_hive.h"

#include <cctype>
#include <optional>

namespace orvana {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view TrimKeyPath(std::string_view p) {
  while (!p.empty() && p.front() == '\\') p.remove_prefix(1);
  while (!p.empty() && p.back() == '\\') p.remove_suffix(1);
  return p;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Quoted text at pos (pos on the opening quote); pos ends after the closing
// quote. Files are edited by hand, so a backslash that escapes nothing is
// taken as itself, and a value that ends in one ("C:\Links\" written with
// single backslashes) keeps it: only \\, \", \n and \r are escapes, and a \"
// that ends the text closes it. Written back, every backslash is doubled,
// so the value reads the same after any number of rewrites.
std::optional<std::string> ReadQuoted(std::string_view s, size_t& pos) {
  if (pos >= s.size() || s[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\' && pos + 1 < s.size()) {
      const char next = s[pos + 1];
      if (next == '"' && pos + 2 == s.size()) {
        pos += 2;
        return out + '\\';
      }
      if (next == '\\' || next == '"') {
        c = next;
        ++pos;
      } else if (next == 'n' || next == 'r') {
        c = next == 'n' ? '\n' : '\r';
        ++pos;
      }
    }
    out += c;
  }
  return std::nullopt;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      // A raw line break would end the line and lose the rest of the value.
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::optional<uint32_t> ParseDword(std::string_view hex) {
  if (hex.empty() || hex.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : hex) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

// One "name"=data line; nullopt when it does not parse.
std::optional<RegHive::Value> ParseValueLine(std::string_view line) {
  RegHive::Value v;
  size_t pos = 0;
  if (line[0] == '@') {
    pos = 1;
  } else {
    auto name = ReadQuoted(line, pos);
    if (!name) return std::nullopt;
    v.name = *name;
  }
  if (pos >= line.size() || line[pos] != '=') return std::nullopt;
  const std::string_view data = TrimBlanks(line.substr(pos + 1));
  if (!data.empty() && data[0] == '"') {
    size_t p = 0;
    auto text = ReadQuoted(data, p);
    if (!text || p != data.size()) return std::nullopt;
    v.kind = RegHive::Value::Kind::Text;
    v.text = *text;
    return v;
  }
  if (data.size() > 6 && EqualsNoCase(data.substr(0, 6), "dword:")) {
    auto n = ParseDword(data.substr(6));
    if (!n) return std::nullopt;
    v.kind = RegHive::Value::Kind::Dword;
    v.dword = *n;
    return v;
  }
  // hex:, hex(2): and friends: kept so a rewrite does not drop them, read as nothing.
  if (data.size() > 4 && EqualsNoCase(data.substr(0, 3), "hex")) {
    v.kind = RegHive::Value::Kind::Other;
    v.text = std::string(data);
    return v;
  }
  return std::nullopt;
}

// Hex data may go on over several lines, each but the last ending in "\\".
// Only a line of nothing but hex data is taken as such a continuation: a
// hand edit may leave a backslash (or two) at the end of the data, and the
// value, section or blank line after it must stay what it is. So a value
// line never becomes part of hex data, whatever ended the line before, and
// the data written back (joined on one line, any stray backslash kept) is
// read again as the same values.
bool StartsHexValue(const std::string& line) {
  if (line.empty() || (line[0] != '"' && line[0] != '@')) return false;
  const auto value = ParseValueLine(line);
  return value && value->kind == RegHive::Value::Kind::Other;
}

bool IsHexData(std::string_view line) {
  if (!line.empty() && line.back() == '\\') line.remove_suffix(1);
  if (line.empty()) return false;
  for (char c : line) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != ',' && c != ' ' && c != '\t') return false;
  }
  return true;
}

std::vector<std::string> LogicalLines(std::string_view text) {
  std::vector<std::string> lines;
  bool inHex = false;  // the last line is hex data that asks to go on
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string current(TrimBlanks(text.substr(start, end - start)));
    start = end + 1;
    if (inHex && IsHexData(current)) {
      std::string& data = lines.back();
      data.pop_back();
      data += current;
    } else {
      lines.push_back(std::move(current));
      inHex = StartsHexValue(lines.back());
    }
    inHex = inHex && lines.back().back() == '\\';
  }
  return lines;
}

}  // namespace

const char* RegRootName(RegRoot root) {
  return root == RegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

RegHive RegHive::Parse(std::string_view text, std::string_view rootName) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  RegHive hive;
  Key* current = nullptr;
  for (const std::string& line : LogicalLines(text)) {
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      current = nullptr;
      if (line.back() != ']' || line.size() < 2) continue;
      std::string_view path = std::string_view(line).substr(1, line.size() - 2);
      if (path.size() < rootName.size() || !EqualsNoCase(path.substr(0, rootName.size()), rootName)) continue;
      path.remove_prefix(rootName.size());
      if (!path.empty() && path.front() != '\\') continue;
      current = &hive.OpenKey(path);
      continue;
    }
    if (!current || (line[0] != '"' && line[0] != '@')) continue;
    auto value = ParseValueLine(line);
    if (!value) continue;
    Value& slot = hive.OpenValue(current->path, value->name);
    slot = *value;
    slot.name = value->name;
  }
  return hive;
}

std::string RegHive::Format(std::string_view rootName) const {
  std::string out = "Windows Registry Editor Version 5.00\n";
  for (const Key& k : keys_) {
    out += "\n[";
    out += rootName;
    if (!k.path.empty()) out += "\\" + k.path;
    out += "]\n";
    for (const Value& v : k.values) {
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      out += "=";
      if (v.kind == Value::Kind::Text) {
        out += Quote(v.text);
      } else if (v.kind == Value::Kind::Dword) {
        static const char* kHex = "0123456789abcdef";
        out += "dword:";
        for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(v.dword >> shift) & 0xF];
      } else {
        out += v.text;
      }
      out += "\n";
    }
  }
  return out;
}

std::string RegHive::Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

const RegHive::Key* RegHive::FindKey(std::string_view subkey) const {
  const auto it = keyIndex_.find(Folded(TrimKeyPath(subkey)));
  return it == keyIndex_.end() ? nullptr : &keys_[it->second];
}

RegHive::Key* RegHive::FindKey(std::string_view subkey) {
  return const_cast<Key*>(static_cast<const RegHive*>(this)->FindKey(subkey));
}

RegHive::Key& RegHive::OpenKey(std::string_view subkey) {
  if (Key* k = FindKey(subkey)) return *k;
  keys_.push_back(Key{std::string(TrimKeyPath(subkey)), {}, {}});
  keyIndex_.emplace(Folded(keys_.back().path), keys_.size() - 1);
  return keys_.back();
}

RegHive::Value& RegHive::OpenValue(std::string_view subkey, std::string_view name) {
  Key& k = OpenKey(subkey);
  if (const auto it = k.index.find(Folded(name)); it != k.index.end()) return k.values[it->second];
  k.values.push_back(Value{std::string(name), Value::Kind::Text, {}, 0});
  k.index.emplace(Folded(name), k.values.size() - 1);
  return k.values.back();
}

RegValue RegHive::Read(std::string_view subkey, std::string_view name) const {
  const Key* k = FindKey(subkey);
  if (!k) return std::monostate{};
  const auto it = k->index.find(Folded(name));
  if (it == k->index.end()) return std::monostate{};
  const Value& v = k->values[it->second];
  if (v.kind == Value::Kind::Text) return v.text;
  if (v.kind == Value::Kind::Dword) return v.dword;
  return std::monostate{};
}

void RegHive::SetText(std::string_view subkey, std::string_view name, std::string_view text) {
  Value& v = OpenValue(subkey, name);
  v.kind = Value::Kind::Text;
  v.text = std::string(text);
  v.dword = 0;
}

void RegHive::SetDword(std::string_view subkey, std::string_view name, uint32_t value) {
  Value& v = OpenValue(subkey, name);
  v.kind = Value::Kind::Dword;
  v.text.clear();
  v.dword = value;
}

bool RegHive::Delete(std::string_view subkey, std::string_view name) {
  Key* k = FindKey(subkey);
  if (!k) return false;
  const auto it = k->index.find(Folded(name));
  if (it == k->index.end()) return false;
  k->values.erase(k->values.begin() + static_cast<std::ptrdiff_t>(it->second));
  k->index.clear();
  for (std::size_t i = 0; i < k->values.size(); ++i) k->index.emplace(Folded(k->values[i].name), i);
  return true;
}

}  // namespace orvana
