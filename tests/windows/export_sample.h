#pragma once
// The documented example recording (base id 4711) written as INI file and
// shortcut by the real writers, on Linux and on Windows alike, so the two
// builds' bytes can be compared.
#include <string>

#include "app/app_context.h"

namespace orvana::test {

struct ExportSample {
  std::string iniFile;  // full paths of the written files ("" when not written)
  std::string lnkFile;
};

// Writes into base + sep + "links", pointing at base + sep + "pdf".
ExportSample WriteExportSample(AppContext& app, const std::string& base);

}  // namespace orvana::test
