/*
 * Turns the companion's single parameter into a Command by matching it against three fixed
 * prefixes and keeping the rest as the path. The path must be absolute on the platform and free of
 * control characters; for both autostart forms its last component must also be the program's
 * executable name. Any other text is refused with a reason in ParseResult.error.
 */
#include "companion/command.h"

#include <array>
#include <cctype>

namespace orvana::companion {
namespace {

constexpr const char* kRecordsPrefix = "recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;";
constexpr const char* kAutostartOnPrefix = "autostart;1;OrvanaIF;";
constexpr const char* kAutostartOffPrefix = "autostart;0;OrvanaIF;";

bool StartsWith(const std::string& text, const std::string& prefix) {
  // A prefix longer than the text compares unequal, so a short parameter never matches.
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    // Bytes from 0x80 up pass, so UTF-8 paths are allowed.
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool IsAbsolute(const std::string& path) {
#ifdef _WIN32
  // "C:\x" passes; the drive-relative "C:x" does not.
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     (path[2] == '\\' || path[2] == '/');
  // "\\server\share" passes; "\\\", "\\?\" and "\\.\" forms are refused.
  const bool unc = path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\' && path[2] != '?' &&
                   path[2] != '.';
  return drive || unc;
#else
  return !path.empty() && path[0] == '/';
#endif
}

bool SameFileName(const std::string& a, const std::string& b) {
#ifdef _WIN32
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Case is folded byte by byte, so "orvanaif.EXE" matches "OrvanaIF.exe".
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
#else
  return a == b;
#endif
}

}  // namespace

bool IsAcceptablePath(const std::string& path) { return IsAbsolute(path) && !HasControlCharacter(path); }

bool NamesProgramExecutable(const std::string& path) {
#ifdef _WIN32
  const auto cut = path.find_last_of("\\/");
  const std::string expected = "OrvanaIF.exe";
#else
  const auto cut = path.find_last_of('/');
  const std::string expected = "OrvanaIF";
#endif
  if (cut == std::string::npos) return false;
  return SameFileName(path.substr(cut + 1), expected);
}

ParseResult ParseCommand(const std::string& parameter) {
  struct Form {
    const char* prefix;
    CommandKind kind;
  };
  static const std::array<Form, 3> forms = {{{kRecordsPrefix, CommandKind::RecordsFolder},
                                             {kAutostartOnPrefix, CommandKind::AutostartOn},
                                             {kAutostartOffPrefix, CommandKind::AutostartOff}}};
  for (const Form& form : forms) {
    if (!StartsWith(parameter, form.prefix)) continue;
    // Each prefix ends with ";", so the path is everything after it, further ";" included.
    Command command{form.kind, parameter.substr(std::string(form.prefix).size())};
    if (!IsAcceptablePath(command.path)) {
      return {std::nullopt, "the path must be absolute and free of control characters: refused"};
    }
    // AutostartOff must name the executable too, even though Apply never uses the path for
    // removal.
    if (form.kind != CommandKind::RecordsFolder && !NamesProgramExecutable(command.path)) {
      return {std::nullopt, "the autostart path must name the OrvanaIF executable: refused"};
    }
    return {command, ""};
  }
  return {std::nullopt, "unknown command line: refused"};
}

}  // namespace orvana::companion
