#pragma once
// The flat form of one recording (the DB dictionary) that the database row,
// the INI file, the shortcut name and the stored JSON text are made from.
#include "app/app_context.h"
#include "formats/json_value.h"

namespace orvana {

// The seventeen keys of the DB dictionary, in their order.
inline constexpr const char* kDbDictionaryKeys[] = {
    "torsoid", "type",     "serial",  "cycle", "name", "program",   "outcome", "start",     "end",
    "duration", "baseid", "process", "release", "user", "timestamp", "notes",   "userfields"};

// Always returns a dictionary; values are taken as the parser left them, a
// missing member gives empty text.
DictionaryPtr GetDbDictionary(AppContext& app, const JsonValue& recording);

}  // namespace orvana
