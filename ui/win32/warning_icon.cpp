#include "ui/win32/warning_icon.h"

#include <algorithm>
#include <cmath>

namespace orvana::win {
namespace {

constexpr uint32_t kOrange = 0xFFD83B01;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kEdge = 0xFF202020;

// 32-bit top-down pixels of a bitmap; empty when it cannot be read.
std::vector<uint32_t> ReadPixels(HBITMAP bitmap, int size) {
  std::vector<uint32_t> pixels(static_cast<std::size_t>(size) * size);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = size;
  bi.bmiHeader.biHeight = -size;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  const int lines = GetDIBits(dc, bitmap, 0, size, pixels.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (lines != size) pixels.clear();
  return pixels;
}

}  // namespace

void DrawWarningBadge(std::vector<uint32_t>& pixels, int size) {
  // The badge takes the lower right 5/8 of the icon: big enough to read at 16 px.
  const double diameter = size * 0.625;
  const double cx = size - diameter / 2.0, cy = size - diameter / 2.0;
  const double outer = diameter / 2.0, rim = std::max(1.0, size / 16.0);
  const double bar = std::max(1.0, std::round(diameter * 0.16));
  const double barLeft = std::floor(cx - bar / 2.0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d > outer) continue;
      uint32_t colour = kOrange;
      if (d > outer - 0.75) colour = kEdge;  // a dark edge: seen on a light taskbar
      else if (d > outer - rim - 0.75) colour = kWhite;  // a white rim: seen on a dark one
      const bool inBar = x >= barLeft && x < barLeft + bar;
      const double top = size - diameter;
      const bool stem = y >= top + diameter * 0.2 && y < top + diameter * 0.58;
      const bool dot = y >= top + diameter * 0.68 && y < top + diameter * 0.68 + bar;
      if (colour == kOrange && inBar && (stem || dot)) colour = kWhite;
      pixels[static_cast<std::size_t>(y) * size + x] = colour;
    }
  }
}

HICON DrawWarningIcon(HICON normal) {
  ICONINFO info{};
  if (!normal || !GetIconInfo(normal, &info)) return nullptr;
  BITMAP bm{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  const int size = bm.bmWidth;
  std::vector<uint32_t> pixels = info.hbmColor && size > 0 ? ReadPixels(info.hbmColor, size) : std::vector<uint32_t>();
  if (!pixels.empty()) {
    // An icon without alpha keeps its shape in the mask: opaque where the mask is black.
    bool anyAlpha = false;
    for (uint32_t p : pixels) anyAlpha = anyAlpha || (p >> 24) != 0;
    if (!anyAlpha) {
      const std::vector<uint32_t> mask = ReadPixels(info.hbmMask, size);
      for (std::size_t i = 0; i < pixels.size() && i < mask.size(); ++i)
        pixels[i] = (mask[i] & 0xFFFFFF) ? 0 : (pixels[i] | 0xFF000000);
    }
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (pixels.empty()) return nullptr;
  DrawWarningBadge(pixels, size);

  BITMAPV5HEADER h{};
  h.bV5Size = sizeof h;
  h.bV5Width = size;
  h.bV5Height = -size;
  h.bV5Planes = 1;
  h.bV5BitCount = 32;
  h.bV5Compression = BI_BITFIELDS;
  h.bV5RedMask = 0x00FF0000;
  h.bV5GreenMask = 0x0000FF00;
  h.bV5BlueMask = 0x000000FF;
  h.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC dc = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, dc);
  if (!colour || !bits) return nullptr;
  std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO made{};
  made.fIcon = TRUE;
  made.hbmColor = colour;
  made.hbmMask = mask;
  HICON icon = CreateIconIndirect(&made);
  DeleteObject(colour);
  if (mask) DeleteObject(mask);
  return icon;
}

}  // namespace orvana::win
