#include "formats/json_arena.h"

#include <cstdlib>
#include <cstring>

namespace orvana {

namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kLargestStep = 1024 * 1024;

}  // namespace

JsonArena::~JsonArena() {
  while (block_) {
    char* previous = nullptr;
    std::memcpy(&previous, block_ - kHeader, sizeof previous);
    std::free(block_ - kHeader);
    block_ = previous;
  }
}

// Blocks double up to a megabyte, so a small answer costs one block and a
// large one a handful.
void JsonArena::NewBlock(std::size_t atLeast) {
  std::size_t size = next_;
  while (size < atLeast) size *= 2;
  char* raw = static_cast<char*>(std::malloc(kHeader + size));
  if (!raw) throw std::bad_alloc();
  std::memcpy(raw, &block_, sizeof block_);
  block_ = raw + kHeader;
  used_ = 0;
  size_ = size;
  if (next_ < kLargestStep) next_ *= 2;
}

}  // namespace orvana
