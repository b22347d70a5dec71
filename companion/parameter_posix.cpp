#include "companion/parameter.h"

namespace orvana::companion {

// Started with an argument vector, never through a shell: the parameter is
// exactly one argument.
std::optional<std::string> TakeParameter(int argc, char** argv) {
  if (argc != 2) return std::nullopt;
  return std::string(argv[1]);
}

}  // namespace orvana::companion
