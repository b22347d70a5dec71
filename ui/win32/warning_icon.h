#pragma once
// The tray icon with a warning badge, drawn from the program's own icon at
// whatever size the taskbar asks for (16, 20, 24 or 32 px by DPI).
#include <windows.h>

#include <cstdint>
#include <vector>

namespace orvana::win {

// Top-down 0xAARRGGBB pixels of a square icon: draws the badge (a red disc
// with a white rim and a white bar across) into its lower right corner, over
// what is there.
void DrawWarningBadge(std::vector<uint32_t>& pixels, int size);

// A new icon (the caller destroys it), or nullptr when `normal` cannot be read.
HICON DrawWarningIcon(HICON normal);

}  // namespace orvana::win
