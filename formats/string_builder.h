#pragma once
// A text collected piece by piece in one buffer that grows by whole chunks,
// so appending copies only the new piece. Texts come and go as UTF-8, but
// the builder holds and counts 16-bit (UTF-16) characters: "ä" has length 1,
// a character beyond U+FFFF length 2, and lengths, capacities and positions
// (from 0 for Insert and Remove, from 1 for Find) all count these units. A
// position that falls between the halves of a pair splits it; the halves
// come out as lone surrogates in their three-byte form, as the parser keeps them.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvana {

// Raised by the builder with a number that says what was wrong: 9 for a
// position outside the content, 6 for a size beyond 32 bits, 5 for a bad
// chunk size (callers and logs have always seen these numbers).
class StringBuilderError : public std::runtime_error {
 public:
  StringBuilderError(int number, const char* description)
      : std::runtime_error(description), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

class StringBuilder {
 public:
  static constexpr int32_t kDefaultChunk = 8192;

  int32_t Length() const { return used_; }
  int32_t Capacity() const { return capacity_; }
  int32_t ChunkSize() const { return chunk_; }
  void ChunkSize(int32_t chunkSize);

  std::string toString() const;
  void TheString(std::string_view text);
  void Clear();

  void AppendNL(std::string_view text);
  void Append(std::string_view text);
  void AppendByVal(std::string text) { Append(text); }
  void Insert(int32_t index, std::string_view text);
  void InsertByVal(int32_t index, std::string text) { Insert(index, text); }
  void Remove(int32_t index, int32_t length);
  // 1-based position of needle at or after startIndex, 0 when absent;
  // compare 1 ignores ASCII case.
  int32_t Find(std::string_view needle, int32_t startIndex = 1, int compare = 0) const;
  void HeapMinimize();

 private:
  std::u16string buffer_;  // content, then blanks up to the capacity
  int32_t chunk_ = kDefaultChunk;
  int32_t used_ = 0;
  int32_t capacity_ = 0;

  void GrowTo(int64_t needed);
};

}  // namespace orvana
