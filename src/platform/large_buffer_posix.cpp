#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "platform/large_buffer.h"

namespace nimbra::platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller buffers come from the heap: a mapping of their own would not pay.
constexpr std::size_t kOwnMapping = std::size_t{4} << 20;

std::size_t round_up(std::size_t n, std::size_t to) noexcept { return (n + to - 1) / to * to; }

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
  if (size < kOwnMapping) {
    data_ = new char[size == 0 ? 1 : size];
    return;
  }
  // Over-map by one huge page, then keep the part that starts on a huge-page boundary.
  const std::size_t length = round_up(size, kHugePage);
  if (length < size || length + kHugePage < length) throw std::bad_alloc();
  void* mapping = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<char*>(mapping);
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::size_t head = round_up(address, kHugePage) - address;
  if (head > 0) munmap(start, head);
  const std::size_t tail = kHugePage - head;
  if (tail > 0) munmap(start + head + length, tail);
#ifdef MADV_HUGEPAGE
  madvise(start + head, length, MADV_HUGEPAGE);  // a hint: refused, the buffer still works
#endif
  data_ = start + head;
  mapped_ = true;
}

void LargeBuffer::release() noexcept {
  if (data_ == nullptr) return;
  if (mapped_)
    munmap(data_, round_up(size_, kHugePage));
  else
    delete[] data_;
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace nimbra::platform
