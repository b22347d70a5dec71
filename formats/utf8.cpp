/*
 * Decodes and encodes UTF-8 (surrogates allowed in three-byte form) and measures or cuts text in
 * UTF-16 code units. Decode is the one reader: CountUnits, TakeUnits, LastUnits and AppendCodeUnit
 * all step by its bytes and units, so a stray byte always advances one byte and counts one unit.
 * AppendCodePoint is the one writer, and the cutting functions use it to emit the lone half of a
 * pair they split.
 */
#include "formats/utf8.h"

#include <vector>

namespace orvana::utf8 {

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

Sequence Stray() { return Sequence{1, 1, false, kReplacement}; }

}  // namespace

Sequence Decode(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return Sequence{1, 1, true, lead};
  std::size_t len = 0;
  uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    cp = lead & 0x07;
  } else {
    return Stray();
  }
  // A sequence cut off by the end of the text is stray, so only its lead byte is consumed and what
  // follows is read on its own.
  if (i + len > text.size()) return Stray();
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if (!IsContinuation(b)) return Stray();
    // Each continuation adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong three- and four-byte forms and values past U+10FFFF are stray; D800 to DFFF pass, as
  // the header allows.
  if (len == 3 && cp < 0x800) return Stray();
  if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return Stray();
  return Sequence{static_cast<uint8_t>(len), static_cast<uint8_t>(len == 4 ? 2 : 1), true, cp};
}

void AppendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendCodeUnit(std::string& out, uint32_t unit) {
  if (IsLowSurrogate(unit) && out.size() >= 3) {
    const std::size_t at = out.size() - 3;
    const Sequence prev = Decode(out, at);
    if (prev.valid && prev.bytes == 3 && IsHighSurrogate(prev.code_point)) {
      // Joins the pair: high D83D and low DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // whose four bytes replace the three bytes of the high surrogate.
      const uint32_t cp = 0x10000 + ((prev.code_point - 0xD800) << 10) + (unit - 0xDC00);
      out.resize(at);
      AppendCodePoint(out, cp);
      return;
    }
  }
  AppendCodePoint(out, unit);
}

std::size_t CountUnits(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t units = 0;
  std::size_t i = from;
  while (i < to) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      ++units;
      continue;
    }
    const Sequence s = Decode(text, i);
    i += s.bytes;
    units += s.units;
  }
  return units;
}

std::string TakeUnits(std::string_view text, std::size_t from, std::size_t units) {
  std::size_t i = from;
  std::size_t taken = 0;
  while (i < text.size() && taken < units) {
    const Sequence s = Decode(text, i);
    // A two-unit character with only one unit left is cut: "a" then U+1F600 taken at 2 units gives
    // "a" plus D83D in three-byte form.
    if (s.units == 2 && taken + 1 == units) {
      std::string out(text.substr(from, i - from));
      AppendCodePoint(out, HighSurrogateOf(s.code_point));
      return out;
    }
    i += s.bytes;
    taken += s.units;
  }
  return std::string(text.substr(from, i - from));
}

std::string LastUnits(std::string_view text, std::size_t units) {
  // Sequence starts are only certain when read from the beginning, so keep
  // the starts of the last few sequences while walking the whole text.
  std::vector<std::size_t> starts(units + 1, 0);
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // The ring holds units + 1 starts, at least one, so the modulo is defined even for 0 units;
    // each sequence is at least one unit, so the walk back reads at most units entries, all still
    // in the ring.
    starts[count % starts.size()] = i;
    ++count;
    i += Decode(text, i).bytes;
  }
  std::size_t taken = 0;
  std::size_t k = count;
  std::size_t from = text.size();
  while (k > 0 && taken < units) {
    const std::size_t at = starts[(k - 1) % starts.size()];
    const Sequence s = Decode(text, at);
    // Mirror of TakeUnits: U+1F600 then "b" at 2 units gives DC00-range DE00 in three-byte form,
    // then "b".
    if (s.units == 2 && taken + 1 == units) {
      std::string out;
      AppendCodePoint(out, LowSurrogateOf(s.code_point));
      out.append(text.substr(from));
      return out;
    }
    taken += s.units;
    from = at;
    --k;
  }
  return std::string(text.substr(from));
}

}  // namespace orvana::utf8
