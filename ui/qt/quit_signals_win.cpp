#include "ui/qt/quit_signals.h"

namespace orvana {

// Windows ends a session through the window system (commitDataRequest and
// aboutToQuit), which main.cpp handles; there are no POSIX signals to catch.
QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {}
QuitSignals::~QuitSignals() = default;

}  // namespace orvana
