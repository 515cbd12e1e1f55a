/*
 * Moving hands over the pointer, size and mapped flag together and empties the source, so the two
 * objects never both release one block.
 */
#include "platform/large_buffer.h"

#include <utility>

namespace nimbra::platform {

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  // On self-move, release() would drop the block being kept.
  if (this != &other) {
    // Must run while the members still describe the old block.
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

LargeBuffer::~LargeBuffer() { release(); }

}  // namespace nimbra::platform
