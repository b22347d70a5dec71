#include "app/file_mode.h"

namespace orvana {

ExportMode ExportModeFor(int16_t ini, int16_t lnk, ExportMode previous) {
  // Tested in this order: a single switch at 1 decides even when the other
  // holds an unknown number.
  ExportMode mode = previous;
  if (ini == 1) mode = ExportMode::IniOnly;
  if (lnk == 1) mode = ExportMode::ShortcutOnly;
  if (ini == 1 && lnk == 1) mode = ExportMode::IniAndShortcut;
  if (ini == 0 && lnk == 0) mode = ExportMode::PdfOnly;
  return mode;
}

bool WritesIni(ExportMode mode) { return mode == ExportMode::IniOnly || mode == ExportMode::IniAndShortcut; }

bool WritesShortcut(ExportMode mode) {
  return mode == ExportMode::ShortcutOnly || mode == ExportMode::IniAndShortcut;
}

}  // namespace orvana
