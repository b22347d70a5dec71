#include "app/free_memory.h"

#include <cstdlib>  // tells whether this is glibc
#if defined(__GLIBC__) || defined(_WIN32)
#include <malloc.h>
#endif

#include "formats/json_arena.h"

namespace orvana {

void ReturnFreeMemory() {
  JsonArena::ReleaseSpares();
#if defined(__GLIBC__)
  ::malloc_trim(0);
#elif defined(_WIN32)
  ::_heapmin();
#endif
}

}  // namespace orvana
