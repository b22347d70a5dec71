#pragma once
// One object per thread that outlives a call (a parser's kept buffers, the
// last parse's messages), destroyed when its thread ends.
//
// Not a plain thread_local on Windows: MinGW's runtime may free a thread's
// emulated thread-local block before it runs the destructors of the objects
// in it, so a thread that ends while the program goes on (a request's
// worker) would destroy garbage. There the object lives in a fiber-local
// slot whose callback deletes it as the thread ends.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace orvana {

#ifdef _WIN32
namespace thread_scratch_detail {
template <typename T>
void WINAPI Delete(void* object) {
  delete static_cast<T*>(object);
}
}  // namespace thread_scratch_detail
#endif

template <typename T>
T& ThreadScratch() {
#ifdef _WIN32
  static const DWORD slot = FlsAlloc(&thread_scratch_detail::Delete<T>);
  if (slot == FLS_OUT_OF_INDEXES) {
    // No slot left in the process: kept for the thread's life and not given back.
    static thread_local T* kept = new T();
    return *kept;
  }
  auto* object = static_cast<T*>(FlsGetValue(slot));
  if (!object) {
    object = new T();
    FlsSetValue(slot, object);
  }
  return *object;
#else
  thread_local T object;
  return object;
#endif
}

}  // namespace orvana
