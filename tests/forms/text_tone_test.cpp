// The failure red reads on every scheme's face, light, dark or in between,
// and stays a red where one can reach the contrast at all.
#include <gtest/gtest.h>

#include "forms/text_tone.h"

namespace orvana {
namespace {

TEST(FailureRed, ReachesReadableContrastOnEveryFace) {
  struct Case {
    uint32_t face, text, expected;
  };
  const Case cases[] = {
      {0xF0F0F0, 0x000000, 0xC00000},  // the classic light face
      {0xFFFFFF, 0x000000, 0xC00000},
      {0xD4D0C8, 0x000000, 0xA00000},  // the older, darker face: a darker red
      {0xB4B4B4, 0x000000, 0x800000},
      {0x2D2D2D, 0xFFFFFF, 0xFF7070},  // a dark face: a lighter red
      {0x000000, 0xFFFFFF, 0xFF5050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const uint32_t red = FailureRed(c.face, c.text);
    EXPECT_GE(ContrastRatio(red, c.face), kReadableContrast);
    EXPECT_NE(red, c.text);
    EXPECT_GT(red >> 16, red & 0xFF) << "not a red";
    EXPECT_EQ(red, c.expected);
  }
  EXPECT_LT(ContrastRatio(0xFF0000, 0xF0F0F0), kReadableContrast) << "the old red would do";
}

TEST(FailureRed, FallsBackToTheTextColourWhereNoRedReads) {
  // A face no red reaches 4.5:1 on: the scheme's own text colour.
  EXPECT_EQ(FailureRed(0x606060, 0xFFFFFF), 0xFFFFFFu);
}

TEST(ContrastRatio, RunsFromOneToTwentyOne) {
  EXPECT_DOUBLE_EQ(ContrastRatio(0x123456, 0x123456), 1.0);
  EXPECT_NEAR(ContrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
}

}  // namespace
}  // namespace orvana
