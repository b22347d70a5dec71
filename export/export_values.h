#pragma once
// How the export files read the DB dictionary and report their failures.
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "formats/json_value.h"

namespace orvana {

// A key of the DB dictionary as text: absent, null and containers give "".
std::string DictText(const DictionaryPtr& dbDict, const std::string& key);

enum class DateStyle {
  IniValue,  // "18.11.2020 07:05:09"
  FileName,  // "18.11.2020 070509"
};
// A date and time value of the DB dictionary in an export form; a value that
// cannot be read as a date and time is given back unchanged as text.
std::string ExportDate(const JsonValue& value, DateStyle style);

// The writers' failure pair: the operation with its description, then the
// JSON text of the DB dictionary.
void LogWriterFailure(AppContext& app, std::string_view firstLine, const DictionaryPtr& dbDict);

}  // namespace orvana
