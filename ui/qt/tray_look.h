#pragma once
// The tray icon with a warning badge, drawn from the program's own icon.
#include <QIcon>

namespace orvana {

// The icon at 16, 20, 24 and 32 px, each with an orange badge holding a
// white "!" in its lower right corner. The badge has a white rim and a dark
// outer edge, so it stands out on light and on dark taskbars alike.
QIcon WarningIcon(const QIcon& normal);

}  // namespace orvana
