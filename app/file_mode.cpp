#include "app/file_mode.h"

namespace orvana {

int16_t FileModeFor(int16_t ini, int16_t lnk, int16_t previous) {
  int16_t mode = previous;
  if (ini == 1) mode = 1;
  if (lnk == 1) mode = 2;
  if (ini == 1 && lnk == 1) mode = 3;
  if (ini == 0 && lnk == 0) mode = 0;
  return mode;
}

}  // namespace orvana
