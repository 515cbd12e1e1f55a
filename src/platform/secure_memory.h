// Storage for secrets (passwords, key material, PEM text) that is wiped
// before the memory goes back to the allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::platform {

// Overwrites n bytes in a way the optimiser cannot drop.
void secure_wipe(void* data, std::size_t n) noexcept;

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    secure_wipe(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

// A vector has no small-buffer storage, so every byte it ever held lives in
// memory that the allocator wipes.
using SecretBytes = std::vector<char, WipingAllocator<char>>;

inline SecretBytes make_secret(std::string_view bytes) {
  return SecretBytes(bytes.begin(), bytes.end());
}

}  // namespace nimbra::platform
