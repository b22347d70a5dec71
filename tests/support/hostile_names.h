#pragma once
// Base ids a hostile service could send that look like file names but must
// not become files: they would show as another name, would not survive the
// trip to UTF-16, or would be opened by Windows as a device or under another
// name. Every writer of a file named by the service refuses each of them.
#include <string>
#include <vector>

namespace orvana::test {

inline const std::vector<std::string>& HostileFileNames() {
  static const std::vector<std::string> names = {
      // C1 control characters
      "4711\xC2\x85", "a\xC2\x80" "b", "a\xC2\x9F",
      // bidirectional marks, embeddings, overrides and isolates
      "4711\xE2\x80\xAE" "fdp.exe", "a\xE2\x80\xAA" "b", "a\xE2\x80\xAD" "b", "a\xE2\x81\xA6" "b",
      "a\xE2\x81\xA9" "b", "a\xE2\x80\x8E" "b", "a\xE2\x80\x8F" "b",
      // lone surrogates and bytes that are no UTF-8 (an overlong "/" among them)
      "a\xED\xA0\x80" "b", "a\xED\xBF\xBF", "a\xFF" "b", "a\xC3", "..\xC0\xAF" "x",
      // device names, with and without an extension, in any case
      "CON", "prn", "Aux.ini", "NUL.txt", "CON .pdf", "CONIN$", "conout$.txt", "COM0", "com9", "LPT0.x",
      "Lpt9", "COM\xC2\xB9", "LPT\xC2\xB3.txt", "com\xC2\xB2", "COM1\xC2\xB9",
      // endings Windows drops
      "4711.", "4711 ", "4711. ", "4711 ."};
  return names;
}

}  // namespace orvana::test
