#pragma once
// The shortcut (.lnk) placed in the link folder for each exported recording.
#include <string>

#include "app/app_context.h"
#include "export/write_outcome.h"
#include "formats/json_value.h"

namespace orvana {

// "name - cycle - start - end - baseid - baseid.lnk", dates as
// "dd.mm.yyyy hhmmss"; "" when a part cannot stand in a file name.
std::string LnkFileName(const DictionaryPtr& dbDict);

// Writes linkFolder/<LnkFileName> pointing at pdfFolder/<baseid>.pdf
// (through a temporary name and a rename; a shortcut of the same name is
// replaced). Returns the full path, or "" when no file was written; failures
// go to the event log.
// `outcome`, when given, tells a refused name from a failed write.
std::string WriteLnkFile(AppContext& app, const DictionaryPtr& dbDict, WriteOutcome* outcome = nullptr);

}  // namespace orvana
