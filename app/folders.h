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
// True when the folder part of the path names an existing folder.
bool FolderExists(const std::string& path);
// The message box text for a folder that does not exist.
std::string FolderNotFoundMessage(const std::string& path);

enum class FolderCreation { Existed, Created, Failed };
// Creates the folder and any missing parents. On failure, error (when
// given) receives "<number> <source> <description>".
FolderCreation CreateFolderRecursive(const std::string& path, std::string* error = nullptr);

}  // namespace orvana
