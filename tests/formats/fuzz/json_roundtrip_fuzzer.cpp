// Any text through ParseJson, ConvertToJson and ParseJson again: no crash,
// no hang, no sanitizer report, and what is written reads back. The parse
// that lets objects wait as their text gives the same tree and messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "formats/codepage.h"
#include "formats/json.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every number's text reads back to the same number; every text converts.
void Walk(const orvana::JsonValue& v) {
  switch (v.kind()) {
    case orvana::JsonValue::Kind::Number:
      Check(orvana::Decimal::Parse(v.AsNumber().ToString()) == v.AsNumber());
      break;
    case orvana::JsonValue::Kind::Text:
      orvana::Utf8ToCp1252(v.AsText());
      break;
    case orvana::JsonValue::Kind::Dictionary:
      for (const auto& entry : v.AsDictionary()->Entries()) Walk(entry.second);
      break;
    case orvana::JsonValue::Kind::Collection:
      for (const auto& item : v.AsCollection()->Items()) Walk(item);
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const orvana::JsonValue first = orvana::ParseJson(text);
  const std::string messages = orvana::ParserErrors();
  Walk(first);
  const std::string written = orvana::ConvertToJson(first);
  {
    const orvana::JsonValue waiting = orvana::ParseJsonKeepingText(std::make_shared<const std::string>(text));
    Check(orvana::ParserErrors() == messages);
    Check(orvana::ConvertToJson(waiting) == written);
  }
  const orvana::JsonValue second = orvana::ParseJson(written);
  // Written containers are containers again, whatever their content.
  Check(first.IsContainer() == second.IsContainer());
  Walk(second);
  orvana::ConvertToJson(second);
  orvana::GetDictItem(second, {"result", "data"});
  orvana::Cp1252ToUtf8(text);
  return 0;
}
