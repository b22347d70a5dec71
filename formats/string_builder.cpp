#include "formats/string_builder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orvana {

namespace {

constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

[[noreturn]] void OutOfRange() { throw StringBuilderError(9, "Subscript out of range"); }
[[noreturn]] void Overflow() { throw StringBuilderError(6, "Overflow"); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void cStringBuilder::ChunkSize(int32_t iChunkSize) {
  // A chunk of nothing would make growing never reach its size.
  if (iChunkSize < 1) throw StringBuilderError(5, "Invalid procedure call or argument");
  chunk_ = iChunkSize;
}

bool cStringBuilder::Aliases(std::string_view s) const {
  const char* begin = buffer_.data();
  return !s.empty() && s.data() >= begin && s.data() < begin + buffer_.size();
}

void cStringBuilder::GrowTo(int64_t needed) {
  if (needed > kMaxSize) Overflow();
  if (needed <= capacity_) return;
  const int64_t steps = (needed - capacity_ + chunk_ - 1) / chunk_;
  const int64_t grown = capacity_ + steps * chunk_;
  if (grown > kMaxSize) Overflow();
  buffer_.resize(static_cast<std::size_t>(grown), ' ');
  capacity_ = static_cast<int32_t>(grown);
}

void cStringBuilder::TheString(std::string_view sThis) {
  if (sThis.empty()) {
    Clear();
    return;
  }
  if (Aliases(sThis)) {
    const std::string copy(sThis);
    TheString(copy);
    return;
  }
  GrowTo(static_cast<int64_t>(sThis.size()));
  std::memcpy(buffer_.data(), sThis.data(), sThis.size());
  used_ = static_cast<int32_t>(sThis.size());
}

void cStringBuilder::Clear() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  used_ = 0;
  capacity_ = 0;
}

void cStringBuilder::AppendNL(std::string_view sThis) {
  Append(sThis);
  Append("\r\n");
}

void cStringBuilder::Append(std::string_view sThis) {
  if (sThis.empty()) return;
  if (Aliases(sThis)) {
    const std::string copy(sThis);
    Append(copy);
    return;
  }
  const int64_t needed = static_cast<int64_t>(used_) + static_cast<int64_t>(sThis.size());
  GrowTo(needed);
  std::memcpy(buffer_.data() + used_, sThis.data(), sThis.size());
  used_ = static_cast<int32_t>(needed);
}

void cStringBuilder::Insert(int32_t iIndex, std::string_view sThis) {
  if (iIndex < 0 || iIndex > used_) OutOfRange();
  if (Aliases(sThis)) {
    const std::string copy(sThis);
    Insert(iIndex, copy);
    return;
  }
  const int64_t needed = static_cast<int64_t>(used_) + static_cast<int64_t>(sThis.size());
  GrowTo(needed);
  char* at = buffer_.data() + iIndex;
  std::memmove(at + sThis.size(), at, static_cast<std::size_t>(used_ - iIndex));
  std::memcpy(at, sThis.data(), sThis.size());
  used_ = static_cast<int32_t>(needed);
}

void cStringBuilder::Remove(int32_t iIndex, int32_t lLen) {
  const int64_t end = static_cast<int64_t>(iIndex) + lLen;
  if (iIndex < 0 || lLen < 0 || iIndex > used_ || end > used_) OutOfRange();
  char* at = buffer_.data() + iIndex;
  std::memmove(at, at + lLen, static_cast<std::size_t>(used_ - end));
  used_ -= lLen;
}

int32_t cStringBuilder::Find(std::string_view sToFind, int32_t lStartIndex, int compare) const {
  const std::size_t from = lStartIndex < 1 ? 0 : static_cast<std::size_t>(lStartIndex - 1);
  const std::string_view content(buffer_.data(), static_cast<std::size_t>(used_));
  if (from > content.size() || sToFind.size() > content.size() - from) return 0;
  if (compare == 0) {
    const std::size_t at = content.find(sToFind, from);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
  }
  const auto it = std::search(content.begin() + static_cast<std::ptrdiff_t>(from), content.end(),
                              sToFind.begin(), sToFind.end(),
                              [](char a, char b) { return Lower(a) == Lower(b); });
  return it == content.end() && !sToFind.empty() ? 0
                                                 : static_cast<int32_t>(it - content.begin() + 1);
}

void cStringBuilder::HeapMinimize() {
  if (capacity_ - used_ <= chunk_) return;
  while (capacity_ - used_ > chunk_) capacity_ -= chunk_;
  buffer_.resize(static_cast<std::size_t>(capacity_));
  buffer_.shrink_to_fit();
}

}  // namespace orvana
