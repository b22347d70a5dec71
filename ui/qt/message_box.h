#pragma once
#include <string>

#include "app/ui_port.h"

class QWidget;

namespace orvana {

// The program's one kind of message box: modal, only OK, caption "OrvanaIF".
// Where nobody can see a window (the offscreen or minimal platform of a
// headless run) a modal box would wait for ever for a click that cannot
// come, so the text goes to standard error and the program carries on.
// With the kind's icon. `keepFocus`: shown without taking the activation
// from the window the user is typing in, and without blocking it.
void ShowMessageBox(const std::string& text, QWidget* parent, MessageKind kind, bool keepFocus = false);

}  // namespace orvana
