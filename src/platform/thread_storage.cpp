/*
 * Keeps one thread's objects in a list searched by key address and makes an object on a miss, so
 * repeated calls with one key return the same pointer.
 */
#include "platform/thread_objects.h"

#include <memory>

namespace nimbra::platform::detail {

ThreadObjects::~ThreadObjects() {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) it->destroy(it->object);
}

void* ThreadObjects::find_or_make(const void* key, MakeObject make, DestroyObject destroy) {
  for (const Entry& entry : entries_)
    if (entry.key == key) return entry.object;
  entries_.reserve(entries_.size() + 1);  // so that nothing can throw once the object exists
  // If this throws, no entry was added and a later call tries again.
  void* object = make();
  entries_.push_back({key, object, destroy});
  return object;
}

void* thread_object(const void* key, MakeObject make, DestroyObject destroy) {
  return this_thread_objects().find_or_make(key, make, destroy);
}

}  // namespace nimbra::platform::detail
