/*
 * Helpers that let a test drive Win32 windows in this process or another. Waits come in two kinds:
 * WaitUntil pumps the calling thread's messages, for the thread that owns the window under test,
 * while PollUntil only sleeps, for a driver thread. Window lookup enumerates top-level windows by
 * class and process. Dialogs and popup menus are then read through messages sent with a timeout
 * and answered by posting input. Screen capture reads pixels through GDI, and SavePixels encodes
 * them as PNG through WIC, so COM must be initialised on the thread that saves.
 */
#include "window_driver.h"

#include <wincodec.h>

#include <atomic>

#include "app/platform/text_win.h"
#include "ui/win32/message_pump.h"

namespace orvana::wintest {

void Pump() { win::PumpPendingMessages(); }

// The condition is checked right after each pump, so a pred that depends on messages already
// queued holds without waiting.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    Pump();
    if (pred()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // MWMO_INPUTAVAILABLE wakes on input that was already in the queue before the call, not only
    // on new arrivals. The 50 ms cap bounds each sleep; with 30 ms left, the wait is 30 ms.
    if (left.count() <= 0) return false;
    // Wakes for any message; checks the condition at least every 50 ms for
    // changes made by other processes.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count() < 50 ? left.count() : 50), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

// Checks pred before the deadline, so even a zero deadline gives it one chance; it sleeps 20 ms
// between checks and pumps nothing.
bool PollUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::wstring WindowText(HWND hwnd) {
  DWORD_PTR len = 0;
  // SMTO_ABORTIFHUNG with 5 s keeps a hung or busy owner thread from blocking the caller; if the
  // length cannot be read, the text is empty.
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &len)) return {};
  // One extra character holds WM_GETTEXT's terminator; resizing to the copied count drops it and
  // any unused space.
  std::wstring text(len + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &got);
  text.resize(got);
  return text;
}

std::string WindowTextUtf8(HWND hwnd) { return to_utf8(WindowText(hwnd)); }

namespace {

struct Search {
  const wchar_t* className;
  DWORD processId;
  bool visibleOnly;
  std::vector<HWND> found;
};

// EnumWindows callback: returning TRUE every time keeps the enumeration going. A zero processId or
// a null className means no filter on that field. Class names longer than 63 characters are
// truncated before the comparison.
BOOL CALLBACK Collect(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (s->processId && pid != s->processId) return TRUE;
  if (s->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (s->className && wcscmp(cls, s->className) != 0) return TRUE;
  s->found.push_back(hwnd);
  return TRUE;
}

}  // namespace

std::vector<HWND> TopLevelWindows(const wchar_t* className, DWORD processId, bool visibleOnly) {
  Search s{className, processId, visibleOnly, {}};
  EnumWindows(&Collect, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND FirstTopLevel(const wchar_t* className, DWORD processId, bool visibleOnly) {
  auto all = TopLevelWindows(className, processId, visibleOnly);
  return all.empty() ? nullptr : all.front();
}

// Scans all matches and keeps the last one in enumeration order. A dialog that a nested modal box
// has disabled fails IsWindowEnabled, so the box that currently takes input is the one returned.
// An empty caption matches any dialog.
HWND WaitForDialog(DWORD processId, const std::wstring& caption, std::chrono::milliseconds deadline) {
  HWND found = nullptr;
  PollUntil([&] {
    for (HWND h : TopLevelWindows(L"#32770", processId, true)) {
      if (IsWindowEnabled(h) && (caption.empty() || WindowText(h) == caption)) found = h;
    }
    return found != nullptr;
  }, deadline);
  return found;
}

// A message box's icon is also a Static control but has no text, so taking the longest text picks
// the message.
std::string MessageBoxText(HWND box) {
  std::wstring best;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    GetClassNameW(c, cls, 32);
    if (_wcsicmp(cls, L"Static") != 0) continue;
    std::wstring t = WindowText(c);
    if (t.size() > best.size()) best = t;
  }
  return to_utf8(best);
}

void PressButton(HWND dialog, int id) {
  // Posted rather than sent, so a driver thread does not block while the dialog's own thread runs
  // the command; lParam carries the button's handle as a real click does.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void WhileDriving(const std::function<void()>& ui, const std::function<void()>& driver, DWORD processId) {
  std::atomic<bool> uiDone{false};
  // Captures by reference, which holds because the thread is joined before this function returns.
  std::thread t([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // screenshots from the driver use WIC
    driver();
    // Anything still open would keep `ui` waiting for ever.
    const auto end = std::chrono::steady_clock::now() + 10s;
    // After the driver returns, dialogs get IDCANCEL and menus get Escape every 50 ms until ui()
    // returns or 10 s pass. This covers windows that open after an earlier round.
    while (!uiDone && std::chrono::steady_clock::now() < end) {
      for (HWND h : TopLevelWindows(L"#32770", processId, true)) PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
      for (HWND h : TopLevelWindows(L"#32768", processId, true)) PostMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0);
      std::this_thread::sleep_for(50ms);
    }
    CoUninitialize();
  });
  ui();
  uiDone = true;
  t.join();
}

HWND WaitForPopupMenu(DWORD processId, std::chrono::milliseconds deadline) {
  HWND found = nullptr;
  PollUntil([&] { return (found = FirstTopLevel(L"#32768", processId, true)) != nullptr; }, deadline);
  return found;
}

std::vector<std::wstring> MenuItems(HWND popup) {
  std::vector<std::wstring> items;
  DWORD_PTR menu = 0;
  // MN_GETHMENU asks the menu window for its menu handle; without one the list stays empty.
  if (!SendMessageTimeoutW(popup, MN_GETHMENU, 0, 0, SMTO_ABORTIFHUNG, 5000, &menu) || !menu) return items;
  const int n = GetMenuItemCount(reinterpret_cast<HMENU>(menu));
  for (int i = 0; i < n; ++i) {
    wchar_t text[64] = {};
    // Texts longer than 63 characters are truncated; a separator leaves an empty string, so
    // indexes still match positions.
    GetMenuStringW(reinterpret_cast<HMENU>(menu), i, text, 64, MF_BYPOSITION);
    items.emplace_back(text);
  }
  return items;
}

void ChooseMenuItem(HWND popup, int index) {
  if (index < 0) {
    PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    return;
  }
  // Home selects the first item whatever was selected before; then down.
  PostMessageW(popup, WM_KEYDOWN, VK_HOME, 0);
  // For index 2 the posted keys are Home, Down, Down, Return, then the '\r' character.
  for (int i = 0; i < index; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
  PostMessageW(popup, WM_CHAR, L'\r', 0);  // Wine's menu loop chooses on the character
}

bool SaveScreenshot(HWND hwnd, const std::filesystem::path& png) {
  // Forces the window, its frame and its children to repaint, and the pump then lets the painting
  // run before the screen is read.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_FRAME);
  Pump();
  RECT r{};
  GetWindowRect(hwnd, &r);
  return SaveScreenshot(r, png);
}

std::vector<uint32_t> ScreenPixels(const RECT& region) {
  // Only what lies on the screen (a maximised window's frame lies beyond it).
  const RECT screenRect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                        GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                        GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  RECT r{};
  if (!IntersectRect(&r, &region, &screenRect)) return {};
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return {};
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  // A negative height makes the rows top-down, so pixels[0] is the top-left pixel; a 100 by 50
  // region gives 5000 entries.
  bi.bmiHeader.biHeight = -h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  const bool copied = BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != FALSE;
  // Makes sure GDI has finished the BitBlt before the DIB's memory is read.
  GdiFlush();
  std::vector<uint32_t> pixels;
  if (copied) pixels.assign(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + w * h);
  // The alpha byte of a screen copy is not meaningful, so it is cleared and pixels compare by
  // colour alone.
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  // The old bitmap is selected back before the DC and DIB are deleted, since a bitmap still
  // selected into a DC cannot be deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  DeleteObject(dib);
  return pixels;
}

bool SaveScreenshot(const RECT& region, const std::filesystem::path& png) {
  const RECT screenRect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                        GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                        GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  RECT r{};
  // Clipped here too, so the width and height passed on match what ScreenPixels read.
  if (!IntersectRect(&r, &region, &screenRect)) return false;
  std::vector<uint32_t> pixels = ScreenPixels(r);
  if (pixels.empty()) return false;
  // Makes every pixel opaque; with alpha left at zero the BGRA PNG would be fully transparent.
  for (uint32_t& p : pixels) p |= 0xFF000000;
  return SavePixels(pixels, r.right - r.left, r.bottom - r.top, png);
}

bool SavePixels(const std::vector<uint32_t>& pixels, int w, int h, const std::filesystem::path& png) {
  // The size must equal w*h exactly; a 10 by 4 image needs 40 entries.
  if (w <= 0 || h <= 0 || pixels.size() != static_cast<std::size_t>(w) * h) return false;
  // A copy is taken because WritePixels takes a non-const buffer.
  std::vector<uint32_t> bits = pixels;
  bool ok = false;
  IWICImagingFactory* factory = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  // Each step runs only if the previous one succeeded; each interface that was obtained is
  // released below, whichever step failed.
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromFilename(png.wstring().c_str(), GENERIC_WRITE)) &&
      SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
      SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
      SUCCEEDED(frame->SetSize(static_cast<UINT>(w), static_cast<UINT>(h)))) {
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // Stride is w*4 bytes per row and the buffer w*h*4 bytes; the encoder's Commit after the
    // frame's finishes the file.
    ok = SUCCEEDED(frame->SetPixelFormat(&format)) &&
         SUCCEEDED(frame->WritePixels(static_cast<UINT>(h), static_cast<UINT>(w * 4), static_cast<UINT>(w * h * 4),
                                      reinterpret_cast<BYTE*>(bits.data()))) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  }
  if (frame) frame->Release();
  if (encoder) encoder->Release();
  if (stream) stream->Release();
  if (factory) factory->Release();
  return ok;
}

}  // namespace orvana::wintest
