/*
 * Sorts events by id: 1010 and above are warnings, below information.
 */
#include "app/system_log.h"

namespace orvana {

bool IsWarning(SystemEvent event) { return static_cast<uint16_t>(event) >= 1010; }

}  // namespace orvana
