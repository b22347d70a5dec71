#pragma once
// What the recording dialog may hand to the shell. Its paths come from the
// database, which every user of a shared data folder can write, so a row
// may name any program; the shell's "open" would run it. Only a file the
// program itself writes qualifies: inside the configured folder, with the
// extension the program gives it. The check is on the text alone, done the
// way each system reads a path, so Windows paths can be checked anywhere.
#include <string>

namespace orvana {

enum class PathStyle { Windows, Posix };
#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

enum class OpenVerdict { Allowed, OutsideFolder, WrongExtension };

// A file strictly inside `folder` (any depth) whose name ends in
// `extension` (".pdf"), compared without regard to case on Windows. A path
// that is not absolute, holds "..", a control character, a stream name or
// a name Windows would silently shorten counts as outside, as does any
// path when `folder` is empty or itself not a plain absolute path.
OpenVerdict CheckFileToOpen(const std::string& path, const std::string& folder, const std::string& extension,
                            PathStyle style = kNativePathStyle);
// `path` is `folder` itself or a folder inside it.
OpenVerdict CheckFolderToOpen(const std::string& path, const std::string& folder,
                              PathStyle style = kNativePathStyle);

}  // namespace orvana
