/*
 * Tests LoginScrambler, which turns setting text into stored printable text through steps the
 * caller runs in order. Encoding sets the key, loads the codes, XORs them with a keystream and
 * then spreads them to printable characters. Decoding gathers the printable characters back and
 * runs the same XOR again. The Generator tests pin the internal pseudo-random state after
 * reseeding and stepping. The SettingCodec tests check EncodeSetting and DecodeSetting in the app,
 * including the UTF-8 and code page 1252 conversion around the scrambler.
 */
#include "app/scrambler.h"

#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"
#include "app/core_api.h"
#include "formats/codepage.h"

namespace orvana {
namespace {

// Builds a string from byte values; values above 127 keep their byte even where char is signed.
std::string Codes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

// The XOR must come before spreading here, and after gathering in DecodeCodes, so that the two
// helpers are inverses.
std::string EncodeCodes(const std::string& key, const std::string& codes) {
  LoginScrambler c;
  c.SetKey(key);
  c.Codes(codes);
  c.XorWithKeystream();
  c.SpreadToPrintable();
  return c.Codes();
}

std::string DecodeCodes(const std::string& key, const std::string& stored) {
  LoginScrambler c;
  c.SetKey(key);
  c.Codes(stored);
  c.GatherFromPrintable();
  c.XorWithKeystream();
  return c.Codes();
}

TEST(Generator, NegativeArgumentReseedsThenSteps) {
  LoginScrambler c;
  c.SetState(0x123456);
  // -1.0f is 0xBF800000: (B + (B >> 24)) mod 2^24 = 0x8000BF, then one step.
  const float r = c.RandomNext(-1.0f);
  EXPECT_EQ(c.State(), 0x395886u);
  // 3758214 is 0x395886, the new state, divided by 2^24, so the result lies in [0, 1).
  EXPECT_EQ(r, 3758214.0f / 16777216.0f);
  EXPECT_NEAR(r, 0.2240070, 1e-7);
}

TEST(Generator, StepFollowsTheLinearCongruentialRule) {
  LoginScrambler c;
  c.SetState(0x8000BF);
  c.RandomNext();
  EXPECT_EQ(c.State(), 0x395886u);
  c.RandomNext(0.5f);
  // The expected step is state * 1140671485 + 12820163, kept to 24 bits. It is computed in 64 bits
  // so the check itself cannot overflow.
  EXPECT_EQ(c.State(), static_cast<uint32_t>((0x395886ull * 1140671485ull + 12820163ull) & 0xFFFFFF));
}

// A zero argument, either +0 or -0, returns the last value without stepping the state.
TEST(Generator, ZeroLeavesTheStateAlone) {
  LoginScrambler c;
  c.SetState(0x395886);
  EXPECT_EQ(c.RandomNext(0.0f), 3758214.0f / 16777216.0f);
  EXPECT_EQ(c.RandomNext(-0.0f), 3758214.0f / 16777216.0f);
  EXPECT_EQ(c.State(), 0x395886u);
}

TEST(Generator, RandomizeMixesTheUpperWordOfTheDouble) {
  LoginScrambler c;
  c.RandomNext(-1.0f);
  c.Randomize(1976);
  EXPECT_EQ(c.State(), 0xA09E86u);
}

// Each group of three codes becomes four characters, and a trailing single code becomes two.
// "abcd" therefore gives 4 + 2 = 6 characters, and gathering restores the input.
TEST(SpreadToPrintable, SpreadsThreeCodesIntoFourCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc", Codes({92, 93, 94, 80})},
      {"abcd", Codes({92, 93, 94, 80, 95, 75})},
      {Codes({0, 255, 128}), Codes({59, 122, 59, 73})},
      {"", ""},
  };
  for (const Case& k : cases) {
    LoginScrambler c;
    c.Codes(k.in);
    c.SpreadToPrintable();
    EXPECT_EQ(c.Codes(), k.out) << k.in;
    c.GatherFromPrintable();
    EXPECT_EQ(c.Codes(), k.in);
  }
}

TEST(Scrambler, StoredLengthsGrowByAThirdRoundedUp) {
  // Full groups of three add one character and a remainder r gives r + 1. For n = 7 that is two
  // groups (8) plus 2, which is 10.
  const size_t expected[] = {0, 2, 3, 4, 6, 7, 8, 10};
  for (size_t n = 0; n <= 7; ++n) {
    const std::string stored = EncodeCodes("qzv_lorintex", std::string(n, 'x'));
    EXPECT_EQ(stored.size(), expected[n]) << n;
    for (char ch : stored) {
      // Every stored character lies between ';' and 'z'.
      EXPECT_GE(ch, ';');
      EXPECT_LE(ch, 'z');
    }
  }
}

// All 256 byte values must survive, both in ascending order and reversed.
TEST(Scrambler, EveryEightBitCodeRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (size_t len : {size_t{1}, size_t{2}, size_t{3}, size_t{255}, size_t{256}}) {
    const std::string plain = all.substr(0, len);
    EXPECT_EQ(DecodeCodes("qzv_lorintex", EncodeCodes("qzv_lorintex", plain)), plain) << len;
  }
  std::string reversed(all.rbegin(), all.rend());
  EXPECT_EQ(DecodeCodes("qzv_lorintex", EncodeCodes("qzv_lorintex", reversed)), reversed);
}

TEST(Scrambler, SameValueSameStoredTextAndKeyMatters) {
  const std::string a = EncodeCodes("qzv_lorintex", "secret");
  EXPECT_EQ(EncodeCodes("qzv_lorintex", "secret"), a);
  EXPECT_NE(EncodeCodes("another key", "secret"), a);
  // The first six stored characters must not simply repeat the plain text.
  EXPECT_NE(a.substr(0, 6), "secret");
}

TEST(Scrambler, XorIsItsOwnInverse) {
  LoginScrambler c;
  c.SetKey("k");
  c.Codes("hello");
  c.XorWithKeystream();
  LoginScrambler d;
  d.SetKey("k");
  d.Codes(c.Codes());
  d.XorWithKeystream();
  EXPECT_EQ(d.Codes(), "hello");
}

TEST(GatherFromPrintable, ShortAndOddLengths) {
  struct Case {
    std::string in;
    size_t outLen;
  } cases[] = {{"", 0}, {";", 0}, {";;", 1}, {";;;;;", 3}, {";;;;;;;;;", 6}};
  for (const Case& k : cases) {
    LoginScrambler c;
    c.Codes(k.in);
    c.GatherFromPrintable();
    EXPECT_EQ(c.Codes().size(), k.outLen) << k.in;
  }
  // A length leaving 1 over 4 ignores its last character.
  LoginScrambler c;
  // The fifth character is the leftover one and is dropped, leaving "abc".
  c.Codes(Codes({92, 93, 94, 80, 33}));
  c.GatherFromPrintable();
  EXPECT_EQ(c.Codes(), "abc");
}

TEST(GatherFromPrintable, CharactersBelowTheAlphabetStayBlank) {
  LoginScrambler c;
  c.Codes(Codes({'!', 93, 94, 59}));  // '!' - 59 is negative
  c.GatherFromPrintable();
  // The first code comes out as a space, while the other two are still built from the remaining
  // characters.
  EXPECT_EQ(c.Codes(), Codes({' ', 34, 35}));
}

class SettingCodec : public test::AppFixture {};

TEST_F(SettingCodec, EncodeAndDecodeWithTheDefaultKey) {
  // Empty text stays empty in both directions.
  EXPECT_EQ(EncodeSetting(app, ""), "");
  EXPECT_EQ(DecodeSetting(app, ""), "");
  const std::string stored = EncodeSetting(app, "praxis.müller@example.org");
  // The setting is converted to code page 1252, scrambled with the default key, and the result is
  // converted back to UTF-8 for storage.
  EXPECT_EQ(stored, Cp1252ToUtf8(EncodeCodes("qzv_lorintex", Utf8ToCp1252("praxis.müller@example.org"))));
  EXPECT_EQ(DecodeSetting(app, stored), "praxis.müller@example.org");
  // Text the encoder never produced still decodes to something, not to an error or empty text.
  EXPECT_EQ(DecodeSetting(app, "not produced by the encoder").empty(), false);
}

TEST_F(SettingCodec, AnInstallationMayChangeTheKey) {
  const std::string withDefault = EncodeSetting(app, "pw");
  // A stored scramble_key setting replaces the default key for later encoding and decoding.
  SaveSetting(app, "scramble_key", "site-specific");
  const std::string withSite = EncodeSetting(app, "pw");
  EXPECT_NE(withSite, withDefault);
  EXPECT_EQ(DecodeSetting(app, withSite), "pw");
  EXPECT_EQ(withSite, EncodeCodes("site-specific", "pw"));
}

}  // namespace
}  // namespace orvana
