#pragma once
// Where the parser puts the containers of one answer: memory taken from a
// few large blocks and given back all at once, when the last container of
// that answer goes. Each container (and its shared-pointer bookkeeping)
// holds a reference to its arena, so a subtree kept after the rest of the
// answer was dropped keeps its memory valid.
//
// Containers made outside the parser use no arena (a null one): the
// allocator then falls back to the ordinary heap.
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace orvana {

class JsonArena {
 public:
  JsonArena() = default;
  ~JsonArena();
  JsonArena(const JsonArena&) = delete;
  JsonArena& operator=(const JsonArena&) = delete;

  void* Allocate(std::size_t bytes, std::size_t align) {
    std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (!block_ || at + bytes > size_) {
      NewBlock(bytes + align);
      at = (used_ + align - 1) & ~(align - 1);
    }
    used_ = at + bytes;
    return block_ + at;
  }

  // Where the next allocation goes. Rewinding to a mark hands back what was
  // allocated since, as long as it all fitted in the mark's block (a rewind
  // across blocks keeps the memory: it is only a small waste per block).
  // Nothing allocated since the mark may still be alive.
  struct Mark {
    const char* block;
    std::size_t used;
  };
  Mark Here() const noexcept { return {block_, used_}; }
  void Rewind(Mark mark) noexcept {
    if (mark.block == block_ && mark.used <= used_) used_ = mark.used;
  }

  // Frees the blocks kept for the next answer: once the program goes idle,
  // memory it does not use belongs to the system.
  static void ReleaseSpares() noexcept;

  // The text the answer was parsed from, when containers wait as slices of
  // it until they are read; it goes with the arena.
  void KeepText(std::shared_ptr<const std::string> text) noexcept { text_ = std::move(text); }

 private:
  // Each block starts with the address of the one before it.
  char* block_ = nullptr;
  std::size_t used_ = 0;
  std::size_t size_ = 0;
  std::size_t next_ = 16 * 1024;
  std::shared_ptr<const std::string> text_;
  void NewBlock(std::size_t atLeast);
};

using JsonArenaRef = std::shared_ptr<JsonArena>;

template <class T>
class JsonArenaAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  JsonArenaAllocator() noexcept = default;
  explicit JsonArenaAllocator(JsonArenaRef arena) noexcept : arena_(std::move(arena)) {}
  template <class U>
  JsonArenaAllocator(const JsonArenaAllocator<U>& other) noexcept : arena_(other.arena()) {}

  T* allocate(std::size_t n) {
    if (!arena_) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(arena_->Allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept {
    if (!arena_) ::operator delete(p);  // arena memory goes back with the arena
  }
  // A copied container is an ordinary one: it does not tie up the arena.
  JsonArenaAllocator select_on_container_copy_construction() const { return JsonArenaAllocator(); }

  const JsonArenaRef& arena() const noexcept { return arena_; }

  template <class U>
  bool operator==(const JsonArenaAllocator<U>& other) const noexcept {
    return arena_ == other.arena();
  }

 private:
  JsonArenaRef arena_;
};

// The allocator of the entry and item lists inside a parsed container: a bare
// pointer, since the container's own shared-pointer block (made with
// JsonArenaAllocator) already keeps the arena alive. A container never lets
// such a list leave it (see Dictionary and Collection's moves).
template <class T>
class JsonArenaListAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  JsonArenaListAllocator() noexcept = default;
  explicit JsonArenaListAllocator(JsonArena* arena) noexcept : arena_(arena) {}
  template <class U>
  JsonArenaListAllocator(const JsonArenaListAllocator<U>& other) noexcept : arena_(other.arena()) {}

  T* allocate(std::size_t n) {
    if (!arena_) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(arena_->Allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept {
    if (!arena_) ::operator delete(p);
  }
  JsonArenaListAllocator select_on_container_copy_construction() const { return JsonArenaListAllocator(); }

  JsonArena* arena() const noexcept { return arena_; }

  template <class U>
  bool operator==(const JsonArenaListAllocator<U>& other) const noexcept {
    return arena_ == other.arena();
  }

 private:
  JsonArena* arena_ = nullptr;
};

}  // namespace orvana
