#pragma once
// Folder helpers shared by start-up, the export pipeline and the settings page.
#include <string>

namespace orvana {

#ifdef _WIN32
inline constexpr char kPathSep = '\\';
inline constexpr const char* kPathSepStr = "\\";
#else
inline constexpr char kPathSep = '/';
inline constexpr const char* kPathSepStr = "/";
#endif

std::string GetAbsolutePath(const std::string& path);
std::string GetFolderOfPath(const std::string& path);
// "OK" or "Ordner: " + path + " nicht gefunden!"
std::string CheckFolder(const std::string& path);
// "OK" when it existed, "" when created, else "<number> <source> <description>".
std::string CreateFolderRecursive(const std::string& path);

}  // namespace orvana
