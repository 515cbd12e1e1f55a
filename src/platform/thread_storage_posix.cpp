/*
 * Leaves building and destroying each thread's set to C++ thread_local.
 */
#include "platform/thread_objects.h"

namespace nimbra::platform::detail {

ThreadObjects& this_thread_objects() {
  thread_local ThreadObjects objects;
  return objects;
}

}  // namespace nimbra::platform::detail
