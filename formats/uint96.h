#pragma once
// The 96-bit unsigned magnitude of a Decimal, as three 32-bit words (lowest
// first), with the few operations decimal text needs.
#include <cstdint>

namespace orvana {

struct Uint96 {
  uint32_t w[3] = {0, 0, 0};

  bool IsZero() const { return (w[0] | w[1] | w[2]) == 0; }
  bool operator==(const Uint96&) const = default;

  // this = this * 10 + digit; false (and this unchanged) when it overflows.
  bool MulAdd10(uint32_t digit) {
    uint64_t carry = digit;
    uint32_t r[3];
    for (int k = 0; k < 3; ++k) {
      const uint64_t t = static_cast<uint64_t>(w[k]) * 10u + carry;
      r[k] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) return false;
    w[0] = r[0];
    w[1] = r[1];
    w[2] = r[2];
    return true;
  }

  // this = this / 10; returns the remainder.
  uint32_t DivMod10() {
    uint64_t rem = 0;
    for (int k = 2; k >= 0; --k) {
      const uint64_t t = (rem << 32) | w[k];
      w[k] = static_cast<uint32_t>(t / 10u);
      rem = t % 10u;
    }
    return static_cast<uint32_t>(rem);
  }

  // this += v; false when it overflows (this is then wrapped).
  bool AddSmall(uint32_t v) {
    uint64_t carry = v;
    for (int k = 0; k < 3 && carry != 0; ++k) {
      const uint64_t t = static_cast<uint64_t>(w[k]) + carry;
      w[k] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    return carry == 0;
  }
};

}  // namespace orvana
