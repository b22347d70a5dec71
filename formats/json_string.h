#pragma once
// The text of a JSON key or text value in 16 bytes: up to 15 bytes inline,
// a longer one as a pointer into the arena of the answer it was parsed from
// or at a heap copy of its own. Like std::string's, an inline text moves with
// its holder, so a view of it lasts only as long as the holder stays put.
//
// Arena texts cost no allocation of their own and live as long as the
// arena; the containers of a parsed tree keep their arena alive. A copy is
// always a heap text, so a value copied out of a tree outlives the tree. A
// move takes the text as it is: moving a text out of a parsed tree and then
// dropping every container of that tree leaves it dangling (nothing does).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "formats/json_arena.h"

namespace orvana {

class JsonString {
 public:
  // Texts up to this many bytes are kept inside the 16 bytes themselves.
  static constexpr std::size_t kInline = 15;

  JsonString() noexcept { raw_[kTag] = 0; }
  JsonString(std::string_view s) { Own(s); }
  JsonString(const std::string& s) { Own(s); }
  JsonString(const char* s) { Own(s); }

  // A text whose bytes are in `arena` (unless it is short enough to be
  // inline); the arena must outlive every holder.
  static JsonString InArena(JsonArena& arena, std::string_view s) {
    JsonString t;
    if (s.size() <= kInline) {
      t.SetInline(s);
    } else {
      const uint32_t n = Checked(s.size());
      char* p = static_cast<char*>(arena.Allocate(n, 1));
      std::memcpy(p, s.data(), n);
      t.SetOutside(p, n, kArena);
    }
    return t;
  }

  JsonString(const JsonString& other) { Own(other.view()); }
  JsonString(JsonString&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.raw_[kTag] = 0;
  }
  JsonString& operator=(const JsonString& other) {
    if (this != &other) {
      JsonString copy(other);
      Release();
      std::memcpy(raw_, copy.raw_, sizeof raw_);
      copy.raw_[kTag] = 0;
    }
    return *this;
  }
  JsonString& operator=(JsonString&& other) noexcept {
    if (this != &other) {
      Release();
      std::memcpy(raw_, other.raw_, sizeof raw_);
      other.raw_[kTag] = 0;
    }
    return *this;
  }
  ~JsonString() { Release(); }

  std::string_view view() const noexcept {
    const unsigned char tag = Tag();
    if (tag <= kInline) return {raw_, tag};
    const char* p = nullptr;
    uint32_t n = 0;
    std::memcpy(&p, raw_, sizeof p);
    std::memcpy(&n, raw_ + sizeof p, sizeof n);
    return {p, n};
  }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }
  const char* data() const noexcept { return view().data(); }
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return Tag() == 0; }

  friend bool operator==(const JsonString& a, const JsonString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const JsonString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const JsonString& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const JsonString& a, const char* b) noexcept { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& os, const JsonString& s) { return os << s.view(); }

 private:
  // The last byte tells the form: 0..15 an inline text of that length, else
  // a pointer and a 32-bit length in the first 12 bytes.
  static constexpr std::size_t kTag = 15;
  static constexpr unsigned char kArena = 0x40;
  static constexpr unsigned char kOwned = 0x41;
  alignas(8) char raw_[16] = {};

  unsigned char Tag() const noexcept { return static_cast<unsigned char>(raw_[kTag]); }
  static uint32_t Checked(std::size_t n) {
    if (n > UINT32_MAX) throw std::length_error("text too long");
    return static_cast<uint32_t>(n);
  }
  void SetInline(std::string_view s) noexcept {
    std::memcpy(raw_, s.data(), s.size());
    raw_[kTag] = static_cast<char>(s.size());
  }
  void SetOutside(const char* p, uint32_t n, unsigned char tag) noexcept {
    std::memcpy(raw_, &p, sizeof p);
    std::memcpy(raw_ + sizeof p, &n, sizeof n);
    raw_[kTag] = static_cast<char>(tag);
  }
  void Own(std::string_view s) {
    raw_[kTag] = 0;
    if (s.size() <= kInline) {
      SetInline(s);
      return;
    }
    const uint32_t n = Checked(s.size());
    char* p = new char[n];
    std::memcpy(p, s.data(), n);
    SetOutside(p, n, kOwned);
  }
  void Release() noexcept {
    if (Tag() == kOwned) delete[] view().data();
    raw_[kTag] = 0;
  }
};
static_assert(sizeof(JsonString) == 16);

}  // namespace orvana
