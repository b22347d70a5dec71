#include "formats/json_arena.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace orvana {

namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t) < 2 * sizeof(std::size_t) ? 2 * sizeof(std::size_t)
                                                                                  : alignof(std::max_align_t);
constexpr std::size_t kLargestStep = 1024 * 1024;
// Blocks of answers that are gone wait here for the next answer, up to this
// many bytes: the memory allocator would otherwise hand large blocks back to
// the system and the next parse would pay a page fault for every page again.
constexpr std::size_t kSpareBytes = 4 * 1024 * 1024;

struct SpareBlock {
  char* raw;
  std::size_t size;
};

struct Spares {
  std::mutex lock;
  std::vector<SpareBlock> blocks;
  std::size_t bytes = 0;
};

Spares& TheSpares() {
  static Spares* spares = new Spares();  // never destroyed: arenas may go at exit
  return *spares;
}

void GiveBack(char* raw, std::size_t size) {
  Spares& spares = TheSpares();
  {
    std::lock_guard<std::mutex> hold(spares.lock);
    if (spares.bytes + size <= kSpareBytes) {
      spares.blocks.push_back({raw, size});
      spares.bytes += size;
      return;
    }
  }
  std::free(raw);
}

// The largest spare block of at least `atLeast` bytes, or nullptr.
char* TakeSpare(std::size_t atLeast, std::size_t& size) {
  Spares& spares = TheSpares();
  std::lock_guard<std::mutex> hold(spares.lock);
  std::size_t best = spares.blocks.size();
  for (std::size_t k = 0; k < spares.blocks.size(); ++k) {
    if (spares.blocks[k].size >= atLeast && (best == spares.blocks.size() || spares.blocks[k].size > spares.blocks[best].size)) best = k;
  }
  if (best == spares.blocks.size()) return nullptr;
  const SpareBlock found = spares.blocks[best];
  spares.blocks[best] = spares.blocks.back();
  spares.blocks.pop_back();
  spares.bytes -= found.size;
  size = found.size;
  return found.raw;
}

}  // namespace

void JsonArena::ReleaseSpares() noexcept {
  Spares& spares = TheSpares();
  std::vector<SpareBlock> blocks;
  {
    std::lock_guard<std::mutex> hold(spares.lock);
    blocks.swap(spares.blocks);
    spares.bytes = 0;
  }
  for (const SpareBlock& b : blocks) std::free(b.raw);
}

JsonArena::~JsonArena() {
  while (block_) {
    char* const raw = block_ - kHeader;
    std::size_t size = 0;
    std::memcpy(&block_, raw, sizeof block_);
    std::memcpy(&size, raw + sizeof block_, sizeof size);
    GiveBack(raw, size);
  }
}

// Each block's header holds the block before it and its own size.
// Blocks double up to a megabyte, so a small answer costs one block and a
// large one a handful.
void JsonArena::NewBlock(std::size_t atLeast) {
  std::size_t size = next_;
  while (size < atLeast) size *= 2;
  char* raw = TakeSpare(atLeast, size);
  if (!raw) raw = static_cast<char*>(std::malloc(kHeader + size));
  if (!raw) throw std::bad_alloc();
  std::memcpy(raw, &block_, sizeof block_);
  std::memcpy(raw + sizeof block_, &size, sizeof size);
  block_ = raw + kHeader;
  used_ = 0;
  size_ = size;
  if (next_ < kLargestStep) next_ *= 2;
}

}  // namespace orvana
