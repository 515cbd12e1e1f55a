// The objects of one thread, as thread_storage.h hands them out; each system
// file provides the calling thread's set and destroys it when the thread ends.
#pragma once

#include <vector>

#include "platform/thread_storage.h"

namespace nimbra::platform::detail {

class ThreadObjects {
 public:
  ThreadObjects() = default;
  ThreadObjects(const ThreadObjects&) = delete;
  ThreadObjects& operator=(const ThreadObjects&) = delete;
  // Destroys the objects, the latest made first.
  ~ThreadObjects();

  void* find_or_make(const void* key, MakeObject make, DestroyObject destroy);

 private:
  struct Entry {
    const void* key;
    void* object;
    DestroyObject destroy;
  };
  std::vector<Entry> entries_;  // a handful at most: a linear search is fastest
};

// The calling thread's set (made on first use).
ThreadObjects& this_thread_objects();

}  // namespace nimbra::platform::detail
