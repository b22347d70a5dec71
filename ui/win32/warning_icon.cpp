#include "ui/win32/warning_icon.h"

#include <algorithm>
#include <cmath>

namespace orvana::win {
namespace {

// A strong red (5.6:1 against white) and white: the badge reads as "stopped"
// on light and dark taskbars alike.
constexpr uint32_t kRed = 0xFFC42B1C;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// `colour` over `pixel` with the given coverage (0..1), straight alpha.
uint32_t Over(uint32_t pixel, uint32_t colour, double coverage) {
  if (coverage <= 0) return pixel;
  const double da = ((pixel >> 24) & 0xFF) / 255.0, a = coverage + da * (1 - coverage);
  auto channel = [&](int shift) {
    const double s = (colour >> shift) & 0xFF, d = (pixel >> shift) & 0xFF;
    return static_cast<uint32_t>(std::lround((s * coverage + d * da * (1 - coverage)) / a)) << shift;
  };
  return static_cast<uint32_t>(std::lround(a * 255)) << 24 | channel(16) | channel(8) | channel(0);
}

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
  // A solid red disc with a white rim and a broad white bar across, in the
  // lower right 5/8 of the icon: a form, not a glyph, so it reads at 16 px.
  // The diameter is even, so the bar's edges fall on pixel edges.
  const int diameter = std::max(8, static_cast<int>(std::lround(size * 0.625 / 2)) * 2);
  const double c = size - diameter / 2.0;
  const double outer = diameter / 2.0, rim = std::max(1.0, size / 16.0), disc = outer - rim;
  const double barHalfH = std::max(1.0, std::round(disc * 0.25)), barHalfW = std::round(disc * 0.7);
  constexpr int kSamples = 4;  // per pixel and axis: smooth edges at any size
  for (int y = size - diameter; y < size; ++y) {
    for (int x = size - diameter; x < size; ++x) {
      if (x < 0 || y < 0) continue;
      int red = 0, white = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double dx = x + (sx + 0.5) / kSamples - c, dy = y + (sy + 0.5) / kSamples - c;
          const double d = std::sqrt(dx * dx + dy * dy);
          if (d > outer) continue;
          const bool bar = std::abs(dx) < barHalfW && std::abs(dy) < barHalfH;
          if (d > disc || bar) ++white;
          else ++red;
        }
      }
      const double all = kSamples * kSamples;
      uint32_t& p = pixels[static_cast<std::size_t>(y) * size + x];
      if (red + white == 0) continue;
      // The badge's colours in their shares, over what the badge covers.
      uint32_t mixed = 0xFF000000;
      for (int shift : {16, 8, 0}) {
        const int v = (static_cast<int>((kRed >> shift) & 0xFF) * red + static_cast<int>((kWhite >> shift) & 0xFF) * white +
                       (red + white) / 2) / (red + white);
        mixed |= static_cast<uint32_t>(v) << shift;
      }
      p = Over(p, mixed, (red + white) / all);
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
