/*
 * Scrambles login text into printable form and back: encoding runs SetKey, Text, XorWithKeystream,
 * SpreadToPrintable, and decoding runs SetKey, Text, GatherFromPrintable, XorWithKeystream.
 * Seeding and XOR share the generator state, so XOR undoes itself only when each pass starts from
 * a fresh SetKey with the same key.
 */
#include "app/scrambler.h"

#include <bit>
#include <cmath>

#include "formats/codepage.h"

namespace orvana {
namespace {

constexpr uint32_t kMask24 = 0xFFFFFF;
constexpr uint64_t kMultiplier = 1140671485;  // 0x43FD43FD
constexpr uint64_t kIncrement = 12820163;     // 0xC39EC3
constexpr int kFirstSpread = 59;              // ';', the first of the 64 spread characters

char SpreadChar(unsigned v) { return static_cast<char>(kFirstSpread + (v & 63)); }
int Code(const std::string& s, size_t oneBased) { return static_cast<unsigned char>(s[oneBased - 1]); }

}  // namespace

void LoginScrambler::SetKey(const std::string& key) {
  key_ = key;
  SeedFromKey();
}

void LoginScrambler::Text(const std::string& text) { text_ = Utf8ToCp1252(text); }

std::string LoginScrambler::Text() const { return Cp1252ToUtf8(text_); }

// A negative x reseeds from its float bits, zero returns the current value unstepped, anything
// else steps mod 2^24; the result is state / 2^24, in [0, 1).
float LoginScrambler::RandomNext(std::optional<float> x) {
  if (x && *x < 0.0f) {
    const uint32_t b = std::bit_cast<uint32_t>(*x);
    state_ = (b + (b >> 24)) & kMask24;
  }
  if (!x || *x != 0.0f) state_ = static_cast<uint32_t>((state_ * kMultiplier + kIncrement) & kMask24);
  return static_cast<float>(state_) / 16777216.0f;
}

void LoginScrambler::Randomize(double v) {
  const uint32_t hi = static_cast<uint32_t>(std::bit_cast<uint64_t>(v) >> 32);
  const uint32_t mix = ((hi & 0xFFFF) ^ (hi >> 16)) & 0xFFFF;
  state_ = (mix << 8) | (state_ & 0xFF);
}

void LoginScrambler::SeedFromKey() {
  // RandomNext(-1) replaces the whole state, so the seed depends only on the key.
  Randomize(RandomNext(-1.0f));
  for (unsigned char a : Utf8ToCp1252(key_)) {
    const float r1 = RandomNext();
    // The product of a 24-bit fraction and an 8-bit code is exact in double;
    // the single rounding to float matches the runtime.
    const float x = static_cast<float>(-(static_cast<double>(r1) * a));
    Randomize(RandomNext(x));
  }
}

void LoginScrambler::XorWithKeystream() {
  for (char& c : text_) {
    const unsigned k = static_cast<unsigned>(std::floor(RandomNext() * 256.0f)) & 0xFF;
    c = static_cast<char>(static_cast<unsigned char>(c) ^ k);
  }
}

// The low six bits of each byte become one character; the top two bits of each three gather in acc
// and follow as a fourth, e.g. 65, 66, 67 give "<=>P".
void LoginScrambler::SpreadToPrintable() {
  const size_t n = text_.size();
  std::string out;
  out.reserve(n + (n + 2) / 3);
  unsigned acc = 0;
  for (size_t i = 1; i <= n; ++i) {
    const unsigned c = static_cast<unsigned char>(text_[i - 1]);
    out += SpreadChar(c);
    const unsigned top = c >> 6;
    if (i % 3 == 1) {
      acc |= top << 4;
    } else if (i % 3 == 2) {
      acc |= top << 2;
    } else {
      acc |= top;
      out += SpreadChar(acc);
      acc = 0;
    }
  }
  if (n % 3 != 0) out += SpreadChar(acc);
  text_ = out;
}

void LoginScrambler::GatherFromPrintable() {
  const long long len = static_cast<long long>(text_.size());
  // Byte count from the character count, e.g. 7 characters give 6 - 6/4 = 5 bytes; each group
  // character is found four places on, clamped to the last.
  const long long m = (len - 1) - (len - 1) / 4;
  if (m < 0) {
    text_.clear();
    return;
  }
  std::string out(static_cast<size_t>(m), ' ');
  long long readPos = 0, groupPos = 0;
  int g = 0;
  for (long long i = 1; i <= m; ++i) {
    ++readPos;
    if (readPos > len) break;
    const int d = Code(text_, static_cast<size_t>(readPos)) - kFirstSpread;
    int high = 0;
    if (i % 3 == 1) {
      groupPos += 4;
      if (groupPos > len) groupPos = len;
      g = Code(text_, static_cast<size_t>(groupPos)) - kFirstSpread;
      high = ((g >> 4) & 3) * 64;
    } else if (i % 3 == 2) {
      high = ((g >> 2) & 3) * 64;
    } else {
      high = (g & 3) * 64;
      ++readPos;
    }
    const int code = d | high;
    if (code >= 0) out[static_cast<size_t>(i - 1)] = static_cast<char>(code & 0xFF);
  }
  text_ = out;
}

}  // namespace orvana
