// Fiber-local storage: its callback runs while the ending thread can still use
// the heap, and FlsFree (when the library is unloaded) releases what is left.
// GCC's emulated TLS on MinGW runs thread_local destructors too late for that.
#include <windows.h>

#include <memory>
#include <stdexcept>

#include "platform/thread_objects.h"

namespace nimbra::platform::detail {
namespace {

void WINAPI release_thread_objects(void* objects) noexcept { delete static_cast<ThreadObjects*>(objects); }

struct FiberLocalIndex {
  DWORD index = FlsAlloc(&release_thread_objects);
  FiberLocalIndex() {
    if (index == FLS_OUT_OF_INDEXES) throw std::runtime_error("No fiber-local storage index left");
  }
  ~FiberLocalIndex() { FlsFree(index); }
  FiberLocalIndex(const FiberLocalIndex&) = delete;
  FiberLocalIndex& operator=(const FiberLocalIndex&) = delete;
};

}  // namespace

ThreadObjects& this_thread_objects() {
  static FiberLocalIndex fls;
  if (auto* objects = static_cast<ThreadObjects*>(FlsGetValue(fls.index))) return *objects;
  auto objects = std::make_unique<ThreadObjects>();
  if (!FlsSetValue(fls.index, objects.get())) throw std::runtime_error("Fiber-local storage cannot be set");
  return *objects.release();
}

}  // namespace nimbra::platform::detail
