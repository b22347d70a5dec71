/*
 * Turns 0xRRGGBB colours into sRGB relative luminance and contrast ratios; FailureRed tries reds
 * from #C00000 outward until one reaches kReadableContrast on the face.
 */
#include "forms/text_tone.h"

#include <cmath>
#include <utility>

namespace orvana {
namespace {

// Reads only the low byte, so callers shift the wanted channel down first.
double Channel(uint32_t c) {
  const double v = static_cast<double>(c & 0xFF) / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(uint32_t rgb) {
  return 0.2126 * Channel(rgb >> 16) + 0.7152 * Channel(rgb >> 8) + 0.0722 * Channel(rgb);
}

}  // namespace

double ContrastRatio(uint32_t a, uint32_t b) {
  double la = Luminance(a), lb = Luminance(b);
  // The lighter colour goes on top, so the ratio is at least 1: white on black gives 1.05/0.05 =
  // 21.
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

uint32_t FailureRed(uint32_t face, uint32_t text) {
  // From the usual red outwards: darker reds for lighter faces, lighter
  // ones (towards pink) for dark faces.
  static constexpr uint32_t kDarker[] = {0xC00000, 0xA00000, 0x800000, 0x600000};
  static constexpr uint32_t kLighter[] = {0xFF5050, 0xFF7070, 0xFF9090, 0xFFB0B0, 0xFFD0D0};
  // Faces as bright as #C00000 or brighter need a darker red; dimmer faces a lighter one.
  if (Luminance(face) >= Luminance(0xC00000)) {
    for (uint32_t red : kDarker)
      if (ContrastRatio(red, face) >= kReadableContrast) return red;
  } else {
    for (uint32_t red : kLighter)
      if (ContrastRatio(red, face) >= kReadableContrast) return red;
  }
  // No red in the chosen list reached the contrast, so the scheme's text colour is used.
  return text;
}

}  // namespace orvana
