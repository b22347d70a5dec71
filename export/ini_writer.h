#pragma once
// The INI file that practice software reads for each exported recording.
#include <string>

#include "app/app_context.h"
#include "export/write_outcome.h"
#include "formats/json_value.h"

namespace orvana {

// Writes linkFolder/<baseid>.ini (through <baseid>.~ and a rename) in
// Windows-1252 with CR LF line ends. Returns the full path of the written
// file, or "" when no file was written; failures go to the event log.
// `outcome`, when given, tells a refused name from a failed write.
std::string WriteIniFile(AppContext& app, const DictionaryPtr& dbDict, WriteOutcome* outcome = nullptr);

// The file's text as UTF-8, line by line with CR LF. `contentError` tells
// why part of the content could not be written (empty when all was).
std::string BuildIniText(const RuntimeConfig& cfg, const DictionaryPtr& dbDict, std::string& contentError);

// German display texts of the process rating and the product release; a
// language other than "DE" (any case) gives "".
std::string TranslateOutcome(const std::string& value, const std::string& language);
std::string TranslateYesNo(const std::string& value, const std::string& language);

}  // namespace orvana
