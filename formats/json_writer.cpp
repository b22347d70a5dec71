#include <cstdint>
#include <string>
#include <string_view>

#include "formats/json.h"
#include "formats/utf8.h"

namespace orvana {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Bytes written as they are: printable ASCII except the three escaped ones.
bool IsPlain(unsigned char b) { return b >= 0x20 && b <= 0x7E && b != '"' && b != '\\' && b != '/'; }

void AppendUnitEscape(std::string& out, uint32_t unit) {
  const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF],
                          kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
  out.append(escape, sizeof escape);
}

void AppendEscaped(std::string& out, uint32_t cp) {
  switch (cp) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '/': out += "\\/"; return;
    case 0x08: out += "\\b"; return;
    case 0x0C: out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (cp >= 0x10000) {
    AppendUnitEscape(out, utf8::HighSurrogateOf(cp));
    AppendUnitEscape(out, utf8::LowSurrogateOf(cp));
  } else {
    AppendUnitEscape(out, cp);
  }
}

void AppendEncoded(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && IsPlain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.substr(i, run - i));
    if (run >= text.size()) break;
    const utf8::Sequence seq = utf8::Decode(text, run);
    AppendEscaped(out, seq.code_point);
    i = run + seq.bytes;
  }
}

// Keys keep their unescaped form, but what would make the stored text invalid
// UTF-8 is written as a value writes it: a stray byte as \uFFFD, a lone
// surrogate as its \u escape.
void AppendKey(std::string& out, std::string_view key) {
  std::size_t i = 0;
  while (i < key.size()) {
    if (static_cast<unsigned char>(key[i]) < 0x80) {
      out.push_back(key[i++]);
      continue;
    }
    const utf8::Sequence seq = utf8::Decode(key, i);
    const bool surrogate = seq.code_point >= 0xD800 && seq.code_point <= 0xDFFF;
    if (seq.valid && !surrogate) out.append(key.substr(i, seq.bytes));
    else AppendUnitEscape(out, seq.valid ? seq.code_point : utf8::kReplacement);
    i += seq.bytes;
  }
}

// One output text for the whole tree: each piece is appended where it
// belongs instead of being built separately and copied into its parent.
void Write(std::string& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Null:
      out += "null";
      return;
    case JsonValue::Kind::Boolean:
      out += value.AsBool() ? "true" : "false";
      return;
    case JsonValue::Kind::Number:
      out += value.AsNumber().ToString();
      return;
    case JsonValue::Kind::Text:
      out.push_back('"');
      AppendEncoded(out, value.AsText());
      out.push_back('"');
      return;
    case JsonValue::Kind::Dictionary: {
      if (!value.AsDictionary()) return;
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.AsDictionary()->Entries()) {
        if (!first) out.push_back(',');
        first = false;
        out.push_back('"');
        AppendKey(out, key);
        out += "\":";
        Write(out, member);
      }
      out.push_back('}');
      return;
    }
    case JsonValue::Kind::Collection: {
      if (!value.AsCollection()) return;
      out.push_back('[');
      bool first = true;
      for (const JsonValue& item : value.AsCollection()->Items()) {
        if (!first) out.push_back(',');
        first = false;
        Write(out, item);
      }
      out.push_back(']');
      return;
    }
    case JsonValue::Kind::Empty:
      return;
  }
}

}  // namespace

std::string EncodeJsonText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  AppendEncoded(out, text);
  return out;
}

std::string ConvertToJson(const JsonValue& value) {
  std::string out;
  Write(out, value);
  return out;
}

}  // namespace orvana
