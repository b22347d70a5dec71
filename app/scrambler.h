#pragma once
// LoginScrambler: the reversible scrambling of the stored login values. An XOR with
// a keystream from the classic runtime's 24-bit generator, seeded from a key,
// then a spreading of every three 8-bit codes into four printable characters
// ";".."z". The arithmetic must stay bit-exact: values stored by earlier
// installations only read back with it.
#include <cstdint>
#include <optional>
#include <string>

namespace orvana {

class LoginScrambler {
 public:
  // Sets the key and seeds the generator from it.
  void SetKey(const std::string& key);
  // The working text, UTF-8 outside, Windows-1252 codes inside.
  void Text(const std::string& text);
  std::string Text() const;
  // The working text as its 8-bit codes.
  void Codes(const std::string& codes) { text_ = codes; }
  const std::string& Codes() const { return text_; }

  void XorWithKeystream();
  void SpreadToPrintable();
  void GatherFromPrintable();

  // The generator, exposed for checks against the runtime's published rule.
  float RandomNext(std::optional<float> x = std::nullopt);
  void Randomize(double v);
  uint32_t State() const { return state_; }
  void SetState(uint32_t s) { state_ = s & 0xFFFFFF; }

 private:
  std::string key_;
  std::string text_;
  uint32_t state_ = 0x50000;  // the runtime's state before any seeding

  void SeedFromKey();
};

}  // namespace orvana
