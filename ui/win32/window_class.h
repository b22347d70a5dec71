#pragma once
// The main window's class name. The setup program finds a running OrvanaIF
// by it to ask it to close before files are replaced, so it must stay the
// same in both places; a test compares them.
#define ORVANA_MAIN_WINDOW_CLASS "OrvanaIF.frmMain"
