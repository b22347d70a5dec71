// The Application event log. The setup program registers the source with
// the installed executable as its message file; a copied executable without
// that registration still reports (Event Viewer then shows the text without
// the table's wording), and a refused call changes nothing.
#include <windows.h>

#include <string>

#include "app/platform/text_win.h"
#include "app/system_log.h"

namespace orvana {

void ReportSystemEvent(SystemEvent event, const std::string& text) {
  HANDLE source = RegisterEventSourceW(nullptr, L"OrvanaIF");
  if (!source) return;
  const std::wstring wide = to_wide(text);
  LPCWSTR strings[] = {wide.c_str()};
  const WORD type = IsWarning(event) ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE;
  // The message table's ids carry the severity in their top bits; the id
  // Event Viewer shows is the low word.
  const DWORD id = static_cast<DWORD>(static_cast<uint16_t>(event)) | (IsWarning(event) ? 0x80000000u : 0x40000000u);
  ReportEventW(source, type, 0, id, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

}  // namespace orvana
