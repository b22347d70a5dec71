#pragma once
// What the settings page does with a changed control, without the window:
// runtime values change at once, persistent ones go to the settings store,
// the current-user registry or, for machine-wide values, to the companion.
#include <cstdint>
#include <string>

#include "app/app_context.h"

namespace orvana {

// Companion parameters.
std::string RecordsFolderCommand(const std::string& folder);
std::string AutostartCommand(AppContext& app, bool on);
// The executable's full path as the autostart entry names it.
std::string ProgramExecutablePath(AppContext& app);

// The records folder typed or chosen on the page.
void ApplyRecordsFolder(AppContext& app, const std::string& path);
// The link folder typed or chosen on the page.
void ApplyLinkFolder(AppContext& app, const std::string& path);
// A chosen request interval; restarts the countdown when timed requests run.
// True when timed requests run with the new interval, so the countdown
// starts again from it.
bool ApplyRequestInterval(AppContext& app, const std::string& text);
// Export mode 0..3: writes both switches and logs them.
void ApplyExportMode(AppContext& app, ExportMode mode);
// The autostart check box.
void ApplyAutostart(AppContext& app, bool checked);

}  // namespace orvana
