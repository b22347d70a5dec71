#include "companion/autostart.h"

#include "app/core_api.h"

namespace orvana::companion {

int WriteAutostartEntry(Platform& os, const std::string& executable, std::string& error) {
  // Quoted: the Run value is a command line, and an unquoted path with a
  // blank ("C:\Program Files\...") would let Windows try a shorter program
  // path ("C:\Program.exe") first. The setup program writes it the same way.
  const int32_t status = os.RegWriteText(RegRoot::LocalMachine, kKeyRun, "OrvanaIF", "\"" + executable + "\"");
  if (status != 0) error = "writing the Run value failed with status " + std::to_string(status);
  return status;
}

int RemoveAutostartEntry(Platform& os, std::string& error) {
  int32_t status = os.RegDeleteValue(RegRoot::LocalMachine, kKeyRun, "OrvanaIF");
  if (status == 2) status = 0;  // ERROR_FILE_NOT_FOUND: the entry is already gone
  if (status != 0) error = "removing the Run value failed with status " + std::to_string(status);
  return status;
}

}  // namespace orvana::companion
