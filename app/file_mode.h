#pragma once
#include <cstdint>

#include "app/runtime_config.h"

namespace orvana {

// Export mode from the link component's two switches; a combination that
// names no mode (a switch holding another number than 0 or 1) keeps the
// previous one.
ExportMode ExportModeFor(int16_t ini, int16_t lnk, ExportMode previous);
// The two switches that select a mode.
bool WritesIni(ExportMode mode);
bool WritesShortcut(ExportMode mode);

}  // namespace orvana
