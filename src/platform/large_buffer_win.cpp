#include "platform/large_buffer.h"

namespace nimbra::platform {

// Large pages need a privilege hosts rarely hold: the heap serves every size.
LargeBuffer::LargeBuffer(std::size_t size) : data_(new char[size == 0 ? 1 : size]), size_(size) {}

void LargeBuffer::release() noexcept {
  delete[] data_;
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace nimbra::platform
