#pragma once
// The autostart entry "OrvanaIF": a Run value on Windows, the user's XDG
// autostart desktop entry elsewhere.
#include <string>

#include "app/platform/platform.h"

namespace orvana::companion {

// Status 0 on success; otherwise error says what failed.
int WriteAutostartEntry(Platform& os, const std::string& executable, std::string& error);
int RemoveAutostartEntry(Platform& os, std::string& error);

}  // namespace orvana::companion
