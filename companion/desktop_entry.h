#pragma once
// Text of the XDG autostart desktop entry that starts the program.
#include <string>

namespace orvana::companion {

// The Exec= value for one program path, quoted as the desktop entry format
// asks (the path may hold blanks, quotes, "$" or "%").
std::string QuoteExecArgument(const std::string& path);
std::string AutostartDesktopEntry(const std::string& executable);

}  // namespace orvana::companion
