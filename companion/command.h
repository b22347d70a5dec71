#pragma once
// The companion's one parameter: the three command lines the settings page
// sends, and nothing else. The companion runs elevated, so the parameter is
// checked word for word before anything is written.
#include <optional>
#include <string>

namespace orvana::companion {

enum class CommandKind { RecordsFolder, AutostartOn, AutostartOff };

struct Command {
  CommandKind kind = CommandKind::RecordsFolder;
  std::string path;  // everything after the third ";", kept whole
};

struct ParseResult {
  std::optional<Command> command;
  std::string error;  // why the parameter was refused
};

ParseResult ParseCommand(const std::string& parameter);

// True for an absolute native path (POSIX "/..."; Windows "X:\..." or
// "\\server\share...") without control characters.
bool IsAcceptablePath(const std::string& path);

// True when the last path component is the program's executable name.
bool NamesProgramExecutable(const std::string& path);

}  // namespace orvana::companion
