#include "companion/desktop_entry.h"

namespace orvana::companion {

std::string QuoteExecArgument(const std::string& path) {
  // Inside the quotes '"', '`', '$' and '\' take a backslash; the value as a
  // whole is a string value, whose own escape doubles every backslash; '%'
  // would start a field code.
  std::string quoted = "\"";
  for (char c : path) {
    switch (c) {
      case '"': quoted += "\\\\\""; break;
      case '`': quoted += "\\\\`"; break;
      case '$': quoted += "\\\\$"; break;
      case '\\': quoted += "\\\\\\\\"; break;
      case '%': quoted += "%%"; break;
      default: quoted += c;
    }
  }
  return quoted + "\"";
}

std::string AutostartDesktopEntry(const std::string& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=OrvanaIF\n"
         "Exec=" + QuoteExecArgument(executable) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace orvana::companion
