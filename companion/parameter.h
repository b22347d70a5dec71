#pragma once
// The companion's one parameter as the shell handed it over.
#include <optional>
#include <string>

namespace orvana::companion {

// nullopt when there is not exactly one parameter.
std::optional<std::string> TakeParameter(int argc, char** argv);

}  // namespace orvana::companion
