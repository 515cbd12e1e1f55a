// A buffer for one long text written once from start to end (the invoice's
// Base64 text, tens of MB for a long invoice). Where the system can, a large
// one gets its own mapping asked to use huge pages, so that writing it does
// not take a page fault and a TLB miss every 4 KB.
#pragma once

#include <cstddef>

namespace nimbra::platform {

class LargeBuffer {
 public:
  LargeBuffer() noexcept = default;
  // `size` bytes, not initialised; throws std::bad_alloc.
  explicit LargeBuffer(std::size_t size);
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  // Whether a text of `size` bytes may be written over this buffer instead of
  // a new one: it holds them and is at most four times as large (a much
  // larger buffer is given back rather than kept for a small text).
  bool reusable_for(std::size_t size) const noexcept {
    return data_ != nullptr && size <= size_ && size_ / 4 <= size;
  }
  explicit operator bool() const noexcept { return data_ != nullptr; }

 private:
  void release() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;  // its own mapping (else from operator new[])
};

}  // namespace nimbra::platform
