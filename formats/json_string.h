#pragma once
// The text of a JSON key or text value: 16 bytes, pointing either into the
// arena of the answer it was parsed from or at a heap copy of its own.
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
  JsonString() noexcept = default;
  JsonString(std::string_view s) { Own(s); }
  JsonString(const std::string& s) { Own(s); }
  JsonString(const char* s) { Own(s); }

  // A text whose bytes are in `arena`, which must outlive every holder.
  static JsonString InArena(JsonArena& arena, std::string_view s) {
    JsonString t;
    if (!s.empty()) {
      const uint32_t n = Checked(s.size());
      char* p = static_cast<char*>(arena.Allocate(n, 1));
      std::memcpy(p, s.data(), n);
      t.data_ = p;
      t.size_ = n;
    }
    return t;
  }

  JsonString(const JsonString& other) { Own(other.view()); }
  JsonString(JsonString&& other) noexcept : data_(other.data_), size_(other.size_), owned_(other.owned_) {
    other.Clear();
  }
  JsonString& operator=(const JsonString& other) {
    if (this != &other) {
      JsonString copy(other);
      Swap(copy);
    }
    return *this;
  }
  JsonString& operator=(JsonString&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = other.data_;
      size_ = other.size_;
      owned_ = other.owned_;
      other.Clear();
    }
    return *this;
  }
  ~JsonString() { Release(); }

  std::string_view view() const noexcept { return {data_, size_}; }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }
  const char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  friend bool operator==(const JsonString& a, const JsonString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const JsonString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const JsonString& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const JsonString& a, const char* b) noexcept { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& os, const JsonString& s) { return os << s.view(); }

 private:
  const char* data_ = "";
  uint32_t size_ = 0;
  uint32_t owned_ = 0;

  static uint32_t Checked(std::size_t n) {
    if (n > UINT32_MAX) throw std::length_error("text too long");
    return static_cast<uint32_t>(n);
  }
  void Own(std::string_view s) {
    if (s.empty()) return;
    const uint32_t n = Checked(s.size());
    char* p = new char[n];
    std::memcpy(p, s.data(), n);
    data_ = p;
    size_ = n;
    owned_ = 1;
  }
  void Release() noexcept {
    if (owned_) delete[] data_;
  }
  void Clear() noexcept {
    data_ = "";
    size_ = 0;
    owned_ = 0;
  }
  void Swap(JsonString& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(owned_, other.owned_);
  }
};

}  // namespace orvana
