/*
 * These tests cover Decimal's text parsing and writing, its rounding, its range limits, its
 * integer and double conversions, equality, and independence from the locale. The three parse
 * entry points must agree on failures. Parse throws ConversionError, TryParse returns an empty
 * optional, and ParseInto returns a message while leaving its target unchanged. Digits past 28
 * decimals or 96 bits are rounded half to even rather than rejected, while values too large for 96
 * bits are rejected.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "formats/decimal.h"

namespace orvana {
namespace {

struct TextCase {
  std::string text;
  std::string plain;  // ToString of the parsed number
  // The scale keeps trailing zeros and exponents. "-12.50" has scale 2 though it prints as -12.5,
  // "1.5E-2" has scale 3, and "1e3" has scale 0.
  int scale;
};

class DecimalText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DecimalText, ParsesAndWritesPlainText) {
  const TextCase& c = GetParam();
  const Decimal d = Decimal::Parse(c.text);
  EXPECT_EQ(d.ToString(), c.plain) << c.text;
  EXPECT_EQ(d.Scale(), c.scale) << c.text;
  // Every written form must parse back to an equal value.
  EXPECT_EQ(Decimal::Parse(d.ToString()), d) << "written text reads back: " << c.text;
}

// 79228162514264337593543950335 is the largest magnitude accepted, and one more is rejected below.
// In "12345678901234567890123456789.5" the 29 integer digits leave no room for a decimal, so the
// .5 rounds to even and gives ...790.
INSTANTIATE_TEST_SUITE_P(
    Forms, DecimalText,
    ::testing::Values(
        TextCase{"12", "12", 0}, TextCase{"-12.50", "-12.5", 2}, TextCase{"+3", "3", 0},
        TextCase{"0", "0", 0}, TextCase{"-0", "0", 0}, TextCase{"0.000", "0", 3},
        TextCase{"007", "7", 0}, TextCase{".5", "0.5", 1}, TextCase{"5.", "5", 0},
        TextCase{"0.001", "0.001", 3}, TextCase{"1e3", "1000", 0}, TextCase{"1.5E-2", "0.015", 3},
        TextCase{"1.5e+2", "150", 0}, TextCase{"123e-5", "0.00123", 5},
        TextCase{"79228162514264337593543950335", "79228162514264337593543950335", 0},
        TextCase{"-79228162514264337593543950335", "-79228162514264337593543950335", 0},
        TextCase{"7.9228162514264337593543950335", "7.9228162514264337593543950335", 28},
        TextCase{"0.0000000000000000000000000001", "0.0000000000000000000000000001", 28},
        // Beyond 28 decimals or 96 bits the digits round half to even.
        TextCase{"0.00000000000000000000000000005", "0", 28},
        TextCase{"0.00000000000000000000000000015", "0.0000000000000000000000000002", 28},
        TextCase{"0.000000000000000000000000000051", "0.0000000000000000000000000001", 28},
        TextCase{"1e-40", "0", 28},
        TextCase{"1.23456789012345678901234567891", "1.2345678901234567890123456789", 28},
        TextCase{"12345678901234567890123456789.5", "12345678901234567890123456790", 0},
        TextCase{"0.1234567890123456789012345678901234567890123456789", "0.1234567890123456789012345679", 28},
        TextCase{"1000000000000000000000000000.0", "1000000000000000000000000000", 1}));

class DecimalRejects : public ::testing::TestWithParam<std::string> {};

// The same bad text must fail the same way through all three entry points.
TEST_P(DecimalRejects, RaisesTheConversionError) {
  EXPECT_THROW(Decimal::Parse(GetParam()), ConversionError);
  EXPECT_FALSE(Decimal::TryParse(GetParam()).has_value());
  Decimal untouched = Decimal::FromInt(5);
  // ParseInto returns a non-null description on failure, and the target must keep its old value of
  // 5.
  EXPECT_NE(Decimal::ParseInto(GetParam(), untouched), nullptr);
  EXPECT_EQ(untouched, Decimal::FromInt(5));
}

// Rejected inputs include lone or doubled signs, a bare exponent, two points, a comma as the
// decimal sign, surrounding blanks and hex. Values just past the maximum are rejected too,
// including 29 nines whose .9 rounds them beyond it.
INSTANTIATE_TEST_SUITE_P(Texts, DecimalRejects,
                         ::testing::Values("", "-", "+", "1-2", ".", "--1", "1e", "e5", "1e+", "1.2.3", "12,5",
                                           " 1", "1 ", "0x10", "1-", "+-1",
                                           "79228162514264337593543950336", "1e29", "-1e29",
                                           "99999999999999999999999999999.9"));

TEST(Decimal, OutOfRangeAndNotANumberHaveTheirOwnDescriptions) {
  // The temporary from make_unique lives until the end of the full expression, which covers the
  // call. The returned text tells a syntax error apart from a range error.
  EXPECT_STREQ(Decimal::ParseInto("1-2", *std::make_unique<Decimal>()), "Invalid number");
  EXPECT_STREQ(Decimal::ParseInto("1e29", *std::make_unique<Decimal>()), "Number out of range");
}

// A 100000-digit fraction is read and rounded at 28 places, while the same count of integer digits
// overflows. A huge exponent gives zero on a zero mantissa and an error on 1.
TEST(Decimal, AHugeRunOfDigitsStillReadsAndRounds) {
  const std::string digits = "0." + std::string(100000, '3');
  EXPECT_EQ(Decimal::Parse(digits).ToString(), "0.3333333333333333333333333333");
  EXPECT_THROW(Decimal::Parse(std::string(100000, '1')), ConversionError);
  EXPECT_EQ(Decimal::Parse("0e999999999999").ToString(), "0");
  EXPECT_THROW(Decimal::Parse("1e999999999999"), ConversionError);
}

struct IntCase {
  std::string text;
  int32_t rounded;
};

class DecimalToInt : public ::testing::TestWithParam<IntCase> {};

// Both widths round half to even. 2.5 gives 2 and 3.5 gives 4, -0.4 gives 0, and a value just over
// the half, like the last case, goes up to 3.
TEST_P(DecimalToInt, RoundsHalfToEven) {
  EXPECT_EQ(Decimal::Parse(GetParam().text).ToInt32(), GetParam().rounded) << GetParam().text;
  EXPECT_EQ(Decimal::Parse(GetParam().text).ToInt64(), GetParam().rounded) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Halves, DecimalToInt,
                         ::testing::Values(IntCase{"2.5", 2}, IntCase{"3.5", 4}, IntCase{"-2.5", -2},
                                           IntCase{"-3.5", -4}, IntCase{"2.51", 3}, IntCase{"2.4999", 2},
                                           IntCase{"0.5", 0}, IntCase{"1.5", 2}, IntCase{"-0.4", 0},
                                           IntCase{"7", 7}, IntCase{"2.500000000000000000000000001", 3}));

// Rounding happens before the range check. 32767.5 rounds to 32768, which is even but too large.
// -32768.5 rounds to the even -32768, which fits. -32768.51 rounds to -32769, which does not.
TEST(Decimal, SixteenBitRange) {
  EXPECT_EQ(Decimal::Parse("32767").ToInt16(), 32767);
  EXPECT_EQ(Decimal::Parse("32767.4").ToInt16(), 32767);
  EXPECT_THROW(Decimal::Parse("32767.5").ToInt16(), ConversionError);
  EXPECT_EQ(Decimal::Parse("-32768.5").ToInt16(), -32768);
  EXPECT_THROW(Decimal::Parse("-32768.51").ToInt16(), ConversionError);
  EXPECT_THROW(Decimal::Parse("40000").ToInt16(), ConversionError);
}

TEST(Decimal, ThirtyTwoAndSixtyFourBitRange) {
  EXPECT_EQ(Decimal::Parse("2147483647").ToInt32(), 2147483647);
  EXPECT_EQ(Decimal::Parse("-2147483648").ToInt32(), INT32_MIN);
  EXPECT_THROW(Decimal::Parse("2147483648").ToInt32(), ConversionError);
  EXPECT_THROW(Decimal::Parse("-2147483649").ToInt32(), ConversionError);
  EXPECT_EQ(Decimal::Parse("-9223372036854775808").ToInt64(), INT64_MIN);
  EXPECT_THROW(Decimal::Parse("9223372036854775808").ToInt64(), ConversionError);
  EXPECT_THROW(Decimal::Parse("79228162514264337593543950335").ToInt64(), ConversionError);
}

TEST(Decimal, FromIntCoversTheWholeRange) {
  // INT64_MIN must be accepted even though its magnitude does not fit in int64.
  EXPECT_EQ(Decimal::FromInt(INT64_MIN).ToString(), "-9223372036854775808");
  EXPECT_EQ(Decimal::FromInt(INT64_MAX).ToInt64(), INT64_MAX);
  EXPECT_EQ(Decimal::FromInt(-42).ToString(), "-42");
  EXPECT_TRUE(Decimal::FromInt(-1).IsNegative());
  EXPECT_TRUE(Decimal().IsZero());
}

// Equality ignores scale and the sign of zero, so 0.10 equals 1e-1 and -0.00 equals 0.
TEST(Decimal, ComparesByValue) {
  EXPECT_EQ(Decimal::Parse("1.0"), Decimal::Parse("1"));
  EXPECT_EQ(Decimal::Parse("-0.00"), Decimal::Parse("0"));
  EXPECT_EQ(Decimal::Parse("0.10"), Decimal::Parse("1e-1"));
  EXPECT_NE(Decimal::Parse("1"), Decimal::Parse("-1"));
  EXPECT_NE(Decimal::Parse("1.01"), Decimal::Parse("1.1"));
}

TEST(Decimal, ToDouble) {
  EXPECT_DOUBLE_EQ(Decimal::Parse("12.5").ToDouble(), 12.5);
  EXPECT_DOUBLE_EQ(Decimal::Parse("-0.001").ToDouble(), -0.001);
}

TEST(Decimal, TextIgnoresTheLocale) {
  // The string setlocale returns may be overwritten by the next call, so it is copied before
  // switching.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE")) {
    // Skipping here leaves the locale unchanged, because neither switch succeeded.
    GTEST_SKIP() << "no German locale installed";
  }
  // The German locale uses a comma as its decimal sign, so text or double conversion tied to the
  // locale would fail here.
  const std::string text = Decimal::Parse("12.5").ToString();
  const double value = Decimal::Parse("12.5").ToDouble();
  // The locale is restored before the assertions, so later tests run under the saved locale even
  // if these fail.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "12.5");
  EXPECT_DOUBLE_EQ(value, 12.5);
}

}  // namespace
}  // namespace orvana
