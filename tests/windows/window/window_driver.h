#pragma once
// Driving real Win32 windows from a test: bounded waits that keep the
// calling thread's messages flowing, finding windows by class, owner and
// process, reading texts, answering modal boxes and the tray menu, and
// screenshots. No sleeps: every wait has a deadline and says what it wanted.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orvana::wintest {

using namespace std::chrono_literals;

// Pumps this thread's messages until pred() holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline = 20s);
// For a driver thread: polls another thread's windows until pred() holds.
bool PollUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline = 20s);
// Lets this thread's pending messages run once.
void Pump();

// Text of any window (WM_GETTEXT, bounded when the window is in another thread).
std::wstring WindowText(HWND hwnd);
std::string WindowTextUtf8(HWND hwnd);

// Top-level windows of a class in one process (0 = any); visible ones only when asked.
std::vector<HWND> TopLevelWindows(const wchar_t* className, DWORD processId, bool visibleOnly);
HWND FirstTopLevel(const wchar_t* className, DWORD processId, bool visibleOnly);

// A modal box or dialog (#32770) of a process that is visible and enabled.
HWND WaitForDialog(DWORD processId, const std::wstring& caption, std::chrono::milliseconds deadline = 20s);
// The message text of a message box (its static control with the longest text).
std::string MessageBoxText(HWND box);
// Presses a dialog's button by id the way a click would arrive.
void PressButton(HWND dialog, int id);

// Runs `ui` on this thread (it may open modal windows, which pump) while
// `driver` runs on a second thread and deals with them. Whatever the driver
// leaves open is cancelled, so a failing step cannot hang the test.
void WhileDriving(const std::function<void()>& ui, const std::function<void()>& driver, DWORD processId);

// The tray popup menu (#32768) of a process: its item texts, and a choice.
HWND WaitForPopupMenu(DWORD processId, std::chrono::milliseconds deadline = 20s);
std::vector<std::wstring> MenuItems(HWND popup);
// Selects item `index` from the first one down and chooses it with Enter
// (Esc when index < 0).
void ChooseMenuItem(HWND popup, int index);

// The window's rectangle on the screen as a PNG (WIC), false on failure.
bool SaveScreenshot(HWND hwnd, const std::filesystem::path& png);
// A region of the screen as it shows now, whatever windows it holds.
bool SaveScreenshot(const RECT& screenRegion, const std::filesystem::path& png);
// Top-down 0xAARRGGBB pixels as a PNG.
bool SavePixels(const std::vector<uint32_t>& pixels, int width, int height, const std::filesystem::path& png);
// Top-down 0x00RRGGBB pixels of the part of a region on the screen as it
// shows now; empty when nothing could be read.
std::vector<uint32_t> ScreenPixels(const RECT& screenRegion);

}  // namespace orvana::wintest
