/*
 * Implements StringBuilder over a UTF-16 buffer. Units first turns each incoming UTF-8 text into
 * code units, which are then copied into buffer_; the size of buffer_ is the capacity, and its
 * first used_ units are the content. GrowTo is the only place the capacity rises, always by whole
 * chunks and never past the int32 maximum, and each writer calls it before copying. toString turns
 * the used units back into UTF-8.
 */
#include "formats/string_builder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "formats/utf8.h"

namespace orvana {

namespace {

// This is the largest length and capacity in units. Sizes are summed in int64, so a total beyond
// this limit is caught before it is narrowed.
constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

[[noreturn]] void OutOfRange() { throw StringBuilderError(9, "Subscript out of range"); }
[[noreturn]] void Overflow() { throw StringBuilderError(6, "Overflow"); }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The UTF-16 code units of a UTF-8 (or WTF-8) text; a stray byte counts as
// one unit of U+FFFD, as everywhere else in the program.
std::u16string Units(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Sequence seq = utf8::Decode(text, i);
    i += seq.bytes;
    // A code point above U+FFFF takes two units here, which is why lengths count it as 2.
    if (seq.units == 2) {
      out.push_back(static_cast<char16_t>(utf8::HighSurrogateOf(seq.code_point)));
      out.push_back(static_cast<char16_t>(utf8::LowSurrogateOf(seq.code_point)));
    } else {
      out.push_back(static_cast<char16_t>(seq.code_point));
    }
  }
  return out;
}

}  // namespace

void StringBuilder::ChunkSize(int32_t chunkSize) {
  // A chunk of nothing would make growing never reach its size.
  if (chunkSize < 1) throw StringBuilderError(5, "Invalid procedure call or argument");
  chunk_ = chunkSize;
}

void StringBuilder::GrowTo(int64_t needed) {
  if (needed > kMaxSize) Overflow();
  if (needed <= capacity_) return;
  // Rounds the shortfall up to whole chunks. With capacity 0, chunk 8192 and 10000 units needed,
  // steps is 2 and the capacity becomes 16384, with the new room filled by blanks.
  const int64_t steps = (needed - capacity_ + chunk_ - 1) / chunk_;
  const int64_t grown = capacity_ + steps * chunk_;
  // Rounding up can pass the limit even when needed does not, so the result is checked again.
  if (grown > kMaxSize) Overflow();
  buffer_.resize(static_cast<std::size_t>(grown), u' ');
  capacity_ = static_cast<int32_t>(grown);
}

std::string StringBuilder::toString() const {
  std::string out;
  out.reserve(static_cast<std::size_t>(used_));
  for (int32_t k = 0; k < used_; ++k) utf8::AppendCodeUnit(out, buffer_[static_cast<std::size_t>(k)]);
  return out;
}

void StringBuilder::TheString(std::string_view text) {
  // An empty text goes through Clear, so it also frees the buffer and sets the capacity back to 0.
  if (text.empty()) {
    Clear();
    return;
  }
  const std::u16string units = Units(text);
  GrowTo(static_cast<int64_t>(units.size()));
  std::copy(units.begin(), units.end(), buffer_.begin());
  used_ = static_cast<int32_t>(units.size());
}

void StringBuilder::Clear() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  used_ = 0;
  capacity_ = 0;
}

void StringBuilder::AppendNL(std::string_view text) {
  Append(text);
  Append("\r\n");
}

void StringBuilder::Append(std::string_view text) {
  if (text.empty()) return;
  const std::u16string units = Units(text);
  const int64_t needed = static_cast<int64_t>(used_) + static_cast<int64_t>(units.size());
  GrowTo(needed);
  std::copy(units.begin(), units.end(), buffer_.begin() + used_);
  used_ = static_cast<int32_t>(needed);
}

void StringBuilder::Insert(int32_t index, std::string_view text) {
  if (index < 0 || index > used_) OutOfRange();
  const std::u16string units = Units(text);
  const int64_t needed = static_cast<int64_t>(used_) + static_cast<int64_t>(units.size());
  GrowTo(needed);
  const auto at = buffer_.begin() + index;
  // The tail moves first, copied from the back so that overlapping units are not overwritten; then
  // the new units fill the gap at index.
  std::copy_backward(at, buffer_.begin() + used_, buffer_.begin() + needed);
  std::copy(units.begin(), units.end(), at);
  used_ = static_cast<int32_t>(needed);
}

void StringBuilder::Remove(int32_t index, int32_t length) {
  const int64_t end = static_cast<int64_t>(index) + length;
  // end is computed in int64 so index plus length cannot overflow. Removing 3 units at index 2
  // from 10 moves units 5 to 9 down to 2, leaving 7.
  if (index < 0 || length < 0 || index > used_ || end > used_) OutOfRange();
  std::copy(buffer_.begin() + end, buffer_.begin() + used_, buffer_.begin() + index);
  used_ -= length;
}

int32_t StringBuilder::Find(std::string_view needle, int32_t startIndex, int compare) const {
  // startIndex counts from 1, and any value below 1 searches from the start.
  const std::size_t from = startIndex < 1 ? 0 : static_cast<std::size_t>(startIndex - 1);
  const std::u16string_view content(buffer_.data(), static_cast<std::size_t>(used_));
  const std::u16string wanted = Units(needle);
  // A needle longer than what remains past from cannot match, so 0 is returned without searching.
  if (from > content.size() || wanted.size() > content.size() - from) return 0;
  if (compare == 0) {
    const std::size_t at = content.find(wanted, from);
    return at == std::u16string_view::npos ? 0 : static_cast<int32_t>(at + 1);
  }
  const auto it = std::search(content.begin() + static_cast<std::ptrdiff_t>(from), content.end(), wanted.begin(),
                              wanted.end(), [](char16_t a, char16_t b) { return Lower(a) == Lower(b); });
  // For an empty needle std::search returns the start of the range, so the result is from+1 rather
  // than 0.
  return it == content.end() && !wanted.empty() ? 0 : static_cast<int32_t>(it - content.begin() + 1);
}

// Gives back whole chunks of unused room until at most one chunk is left beyond the content: with
// capacity 24576, 100 units used and chunk 8192, the capacity ends at 8192.
void StringBuilder::HeapMinimize() {
  if (capacity_ - used_ <= chunk_) return;
  while (capacity_ - used_ > chunk_) capacity_ -= chunk_;
  buffer_.resize(static_cast<std::size_t>(capacity_));
  buffer_.shrink_to_fit();
}

}  // namespace orvana
