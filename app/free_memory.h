#pragma once

namespace orvana {

// Hands the memory kept free for the next answer, and what the heap keeps
// free, back to the system. An export frees most of what it took, but the
// heap would keep it for the program's whole idle life, which is most of
// its life.
void ReturnFreeMemory();

}  // namespace orvana
