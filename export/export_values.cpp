/*
 * Helpers the export writers share to read text and dates from the DB dictionary and to log a
 * failure with that dictionary.
 */
#include "export/export_values.h"

#include <cstdio>

#include "app/datetime.h"
#include "formats/json.h"

namespace orvana {

std::string DictText(const DictionaryPtr& dbDict, const std::string& key) {
  if (!dbDict) return std::string();
  return GetDictItem(JsonValue(dbDict), key).ToText();
}

std::string ExportDate(const JsonValue& value, DateStyle style) {
  const std::string text = value.ToText();
  // A value that is not text, such as a number, comes back only as ToText.
  if (!value.IsText()) return text;
  const std::optional<DateTime> t = ParseDateTime(text);
  if (!t) return text;
  const char* format = style == DateStyle::IniValue ? "%02d.%02d.%04d %02d:%02d:%02d"
                                                    : "%02d.%02d.%04d %02d%02d%02d";
  // 48 bytes hold six ints of any size with the separators, so snprintf never truncates.
  char buf[48];
  std::snprintf(buf, sizeof buf, format, t->day, t->month, t->year, t->hour, t->minute, t->second);
  return buf;
}

void LogWriterFailure(AppContext& app, std::string_view firstLine, const DictionaryPtr& dbDict) {
  app.WriteLog(firstLine);
  std::string json;
  // If the conversion throws, the second line is still written with empty JSON, so the pair always
  // appears.
  try {
    json = dbDict ? ConvertToJson(JsonValue(dbDict)) : std::string();
  } catch (const std::exception&) {
    json.clear();
  }
  app.WriteLog("Corresponding data: " + json);
}

}  // namespace orvana
