#pragma once
// The bytes of a Windows shell link (.lnk) file in the published binary
// format: header, link information and the relative path, nothing else.
#include <string>

namespace orvana {

// A link whose target is the absolute `targetPath` (UTF-8). `linkFolder`,
// the folder the .lnk file will live in, gives the relative path that the
// shell uses when the absolute one no longer resolves; pass "" for none.
// A target of the form \\server\share\rest is written as a network link.
std::string BuildShellLink(const std::string& targetPath, const std::string& linkFolder = std::string());

}  // namespace orvana
