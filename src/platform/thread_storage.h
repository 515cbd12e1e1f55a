// One object of a type per thread, made on the thread's first use and
// destroyed when the thread ends. This is what the result slots live in: a
// host thread that called the library and then exits must release its slots
// safely, which on Windows rules out thread_local objects with destructors.
#pragma once

namespace nimbra::platform {
namespace detail {

using MakeObject = void* (*)();
using DestroyObject = void (*)(void*) noexcept;

// The calling thread's object for `key` (any address unique to one type).
void* thread_object(const void* key, MakeObject make, DestroyObject destroy);

}  // namespace detail

template <class T>
T& per_thread() {
  static const char key = 0;
  return *static_cast<T*>(detail::thread_object(
      &key, []() -> void* { return new T(); }, [](void* object) noexcept { delete static_cast<T*>(object); }));
}

}  // namespace nimbra::platform
