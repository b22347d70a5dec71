#include "store/delivered_value.h"

#include "formats/json.h"

namespace orvana {

namespace {

// A whole number (also 12.0) as an integer; anything else, or beyond 64
// bits, as its exact decimal text.
void BindNumber(SqlStatement& stmt, int index, const Decimal& number) {
  try {
    const int64_t whole = number.ToInt64();
    if (Decimal::FromInt(whole) == number) {
      stmt.BindInt(index, whole);
      return;
    }
  } catch (const ConversionError&) {
  }
  stmt.BindText(index, number.ToString());
}

}  // namespace

void BindDeliveredValue(SqlStatement& stmt, int index, const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Null:
      stmt.BindNull(index);
      break;
    case JsonValue::Kind::Number:
      BindNumber(stmt, index, value.AsNumber());
      break;
    case JsonValue::Kind::Dictionary:
    case JsonValue::Kind::Collection:
      stmt.BindText(index, ConvertToJson(value));
      break;
    default:  // empty, boolean, text
      stmt.BindText(index, value.ToText());
      break;
  }
}

JsonValue DeliveredField(const DictionaryPtr& dict, const std::string& key) {
  if (!dict) return JsonValue();
  const JsonValue* found = dict->Find(key);
  return found ? *found : JsonValue();
}

}  // namespace orvana
