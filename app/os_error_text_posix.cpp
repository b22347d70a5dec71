/*
 * Returns the C library's text for an errno value.
 */
#include <cstring>

#include "app/os_error_text.h"

namespace orvana {

std::string OsErrorText(int code) { return std::strerror(code); }

}  // namespace orvana
