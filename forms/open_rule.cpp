#include "forms/open_rule.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace orvana {
namespace {

// A path taken apart: its root ("/", "c:", "\\server\share") and the names
// below it, with "." and doubled separators gone.
struct Parts {
  std::string root;
  std::vector<std::string> names;
};

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows compares names without regard to case; beyond ASCII the texts
// must match exactly, which can only refuse, never let more through.
bool SameName(const std::string& a, const std::string& b, PathStyle style) {
  if (style == PathStyle::Posix) return a == b;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The names below the root; nothing when one of them may not be trusted.
bool AddNames(const std::vector<std::string>& names, std::size_t from, PathStyle style, Parts& parts) {
  for (std::size_t i = from; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty() || name == ".") continue;
    if (name == "..") return false;
    if (style == PathStyle::Windows) {
      // "x.exe:y.pdf" is a stream of x.exe; Windows drops trailing dots and
      // blanks, so "x.exe." would open x.exe; wildcards match other files.
      if (name.find_first_of(":*?\"<>|") != std::string::npos) return false;
      if (name.back() == '.' || name.back() == ' ') return false;
    }
    parts.names.push_back(name);
  }
  return true;
}

std::optional<Parts> WindowsParts(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  std::vector<std::string> names = Split(path, '\\');
  Parts parts;
  std::size_t next = 0;
  auto isDrive = [](const std::string& s) {
    return s.size() == 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
  };
  if (path.rfind("\\\\", 0) == 0) {
    // names: "", "", then server or "?" / "."
    if (names.size() < 3) return std::nullopt;
    if (names[2] == "?") {
      if (names.size() > 3 && isDrive(names[3])) {
        parts.root = names[3];
        next = 4;
      } else if (names.size() > 5 && SameName(names[3], "UNC", PathStyle::Windows)) {
        if (names[4].empty() || names[5].empty()) return std::nullopt;
        parts.root = "\\\\" + names[4] + "\\" + names[5];
        next = 6;
      } else {
        return std::nullopt;
      }
    } else {
      // "\\.\" names devices; a share needs a server and a share name.
      if (names[2].empty() || names[2] == "." || names.size() < 4 || names[3].empty()) return std::nullopt;
      if (names[2].find_first_of(":*?\"<>|") != std::string::npos) return std::nullopt;
      parts.root = "\\\\" + names[2] + "\\" + names[3];
      next = 4;
    }
  } else if (isDrive(names[0]) && names.size() > 1) {
    // "C:\..." only: "C:x" is relative to the drive's current folder.
    parts.root = names[0];
    next = 1;
  } else {
    return std::nullopt;
  }
  for (char& c : parts.root) c = Fold(c);
  if (!AddNames(names, next, PathStyle::Windows, parts)) return std::nullopt;
  return parts;
}

std::optional<Parts> PosixParts(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  Parts parts;
  parts.root = "/";
  if (!AddNames(Split(path, '/'), 1, PathStyle::Posix, parts)) return std::nullopt;
  return parts;
}

std::optional<Parts> PartsOf(const std::string& path, PathStyle style) {
  if (path.empty() || HasControlCharacter(path)) return std::nullopt;
  return style == PathStyle::Windows ? WindowsParts(path) : PosixParts(path);
}

// How many names `path` has below `folder`, or nothing when it is not
// inside (or not the folder itself).
std::optional<std::size_t> DepthBelow(const std::string& path, const std::string& folder, PathStyle style) {
  const auto p = PartsOf(path, style);
  const auto f = PartsOf(folder, style);
  if (!p || !f) return std::nullopt;
  if (!SameName(p->root, f->root, style) || p->names.size() < f->names.size()) return std::nullopt;
  for (std::size_t i = 0; i < f->names.size(); ++i)
    if (!SameName(p->names[i], f->names[i], style)) return std::nullopt;
  return p->names.size() - f->names.size();
}

// The program names its files in lower case; an upper-case extension is
// the same kind of file to the shell, so it passes on both systems.
bool EndsWith(const std::string& name, const std::string& extension) {
  if (name.size() <= extension.size()) return false;
  return SameName(name.substr(name.size() - extension.size()), extension, PathStyle::Windows);
}

}  // namespace

OpenVerdict CheckFileToOpen(const std::string& path, const std::string& folder, const std::string& extension,
                            PathStyle style) {
  const auto depth = DepthBelow(path, folder, style);
  if (!depth || *depth == 0) return OpenVerdict::OutsideFolder;
  const auto parts = PartsOf(path, style);
  if (!EndsWith(parts->names.back(), extension)) return OpenVerdict::WrongExtension;
  return OpenVerdict::Allowed;
}

OpenVerdict CheckFolderToOpen(const std::string& path, const std::string& folder, PathStyle style) {
  return DepthBelow(path, folder, style) ? OpenVerdict::Allowed : OpenVerdict::OutsideFolder;
}

}  // namespace orvana
