#pragma once
// The colours behind a TextTone, worked out from the colour scheme in use so
// the skins share one rule: a failure text reads as red and still reaches
// the contrast small text needs (4.5:1) on the scheme's face.
#include <cstdint>

namespace orvana {

// Small text needs this contrast against its background to be readable.
inline constexpr double kReadableContrast = 4.5;

// The contrast ratio of two colours (0xRRGGBB), from 1 (same) to 21.
double ContrastRatio(uint32_t a, uint32_t b);

// The red of a failure text on `face` (0xRRGGBB): #C00000 on light faces,
// a darker or lighter red where that does not reach kReadableContrast;
// `text` (the scheme's text colour) when no red does.
uint32_t FailureRed(uint32_t face, uint32_t text);

}  // namespace orvana
