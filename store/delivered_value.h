#pragma once
// How a value of the DB dictionary goes into a column "as delivered".
#include <string>

#include "formats/json_value.h"
#include "store/sql_statement.h"

namespace orvana {

// Text as text; a whole number (12, 12.0) as an integer; any other
// number as its exact decimal text (a double would round 0.1 or a 96-bit
// value); booleans as "True"/"False", the program's text form of them; null
// as NULL; the empty value as empty text; a container as its JSON text, so
// an unexpected object from the service is kept rather than refusing the row.
void BindDeliveredValue(SqlStatement& stmt, int index, const JsonValue& value);

// The DB dictionary's value under a key, or the empty value when absent.
// Unlike Dictionary::Item it does not insert the key, so reading a
// recording never adds entries that would then show up in its stored JSON.
JsonValue DeliveredField(const DictionaryPtr& dict, const std::string& key);

}  // namespace orvana
