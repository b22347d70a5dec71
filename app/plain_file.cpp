/*
 * Joins a path and a description into the log line for a refused file.
 */
#include "app/plain_file.h"

namespace orvana {

std::string RefusedToOpen(const std::string& path, const std::string& what) {
  return "Refused to open " + path + ": it is " + what;
}

}  // namespace orvana
