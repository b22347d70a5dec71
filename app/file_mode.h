#pragma once
#include <cstdint>

namespace orvana {

// Export mode from the two switches, tested in the program's order: 1 for INI,
// then 2 for shortcut, 3 for both, 0 for neither; any other combination
// (a switch holding another number) keeps the previous mode.
int16_t FileModeFor(int16_t ini, int16_t lnk, int16_t previous);

}  // namespace orvana
