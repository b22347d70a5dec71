#include "store/user_fields.h"

namespace orvana {

namespace {

// A member of a field object as text; looks without inserting, so building
// the text leaves the recording (and its stored JSON) exactly as delivered.
std::string MemberText(const JsonValue& field, const char* key) {
  if (!field.IsDictionary() || !field.AsDictionary()) return {};
  const JsonValue* value = field.AsDictionary()->Find(key);
  return value ? value->ToText() : std::string();
}

}  // namespace

std::string BuildUserFieldText(const JsonValue& userfields) {
  std::string text;
  if (!userfields.IsCollection() || !userfields.AsCollection()) return text;
  for (const JsonValue& group : userfields.AsCollection()->Items()) {
    if (!group.IsCollection() || !group.AsCollection()) continue;
    for (const JsonValue& field : group.AsCollection()->Items()) {
      text += MemberText(field, "lbl");
      text += ',';
      text += MemberText(field, "val");
      text += ';';
    }
  }
  return text;
}

}  // namespace orvana
