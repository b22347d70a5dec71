#pragma once
// Checks that keep text from the service from deciding where a file goes.
#include <filesystem>
#include <string>
#include <string_view>

namespace orvana {

// True when the text can stand inside one file name (HasOnlyFileNameCharacters).
bool IsSafeNamePart(std::string_view part);
// A base id names the PDF, the INI file and the shortcut by itself, so it
// must also be a name of its own (IsOwnFileName): not empty, not "." or "..",
// and no device name such as CON or LPT1 that Windows would open instead of
// a file.
bool IsSafeBaseId(std::string_view baseId);

// True when the file name is short enough for the file systems the export
// folders live on (255 bytes on Linux, 255 UTF-16 units on Windows).
bool FitsInFileName(std::string_view name);

// The file system path of a UTF-8 path text (Windows needs the wide form).
std::filesystem::path PathFromUtf8(const std::string& utf8);

}  // namespace orvana
