#pragma once
#include <string>

#include "formats/json_value.h"

namespace orvana {

// The text of column usrflds: label "," value ";" for every field of every
// group, in order, nothing escaped ("Temperatur,134;Charge,A7;").
// A recording without user fields (anything but a Collection) gives "", as
// does a group that is not a Collection: such a recording is still stored.
std::string BuildUserFieldText(const JsonValue& userfields);

}  // namespace orvana
