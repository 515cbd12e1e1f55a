// Library-owned storage for text handed to the host: one slot per export and
// per thread, valid until the same export runs again on that thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/large_buffer.h"
#include "platform/secure_memory.h"

namespace nimbra::interface {

class ResultSlot {
 public:
  ResultSlot() noexcept = default;
  ResultSlot(const ResultSlot&) = delete;
  ResultSlot& operator=(const ResultSlot&) = delete;

  // Replaces the slot's text and returns the address of the new,
  // zero-terminated copy. The storage wipes itself when it is released, so
  // a slot that held PEM key text leaves nothing behind.
  char* store(std::string_view text);
  // The same for a text of `size` bytes that fill(char* destination) writes
  // in place: a long text is then never held twice.
  template <class Fill>
  char* store(std::size_t size, Fill&& fill) {
    platform::SecretBytes next(size + 1, '\0');
    std::forward<Fill>(fill)(next.data());
    next[size] = '\0';
    text_.swap(next);
    return text_.data();
  }
  // Wipes and frees the text; the address handed out is then invalid.
  void release() noexcept { platform::SecretBytes().swap(text_); }

 private:
  platform::SecretBytes text_;
};

// A slot for long text that is not secret (the invoice's PDF as Base64):
// it takes the text's own buffer rather than a copy, and does not wipe it
// when released.
class PlainResultSlot {
 public:
  PlainResultSlot() noexcept = default;
  PlainResultSlot(const PlainResultSlot&) = delete;
  PlainResultSlot& operator=(const PlainResultSlot&) = delete;

  // Replaces the slot's text with `text` (zero-terminated) and returns its
  // address; the replaced text's buffer is kept for the result after.
  char* adopt(platform::LargeBuffer text) noexcept {
    spare_ = std::move(text_);
    text_ = std::move(text);
    return text_.data();
  }
  // The buffer of the text before the current one (whose address the host
  // no longer holds), which the next result may take and write over, so that
  // a thread's calls do not map and zero new pages each time. The current
  // text stays whole until a result replaces it, also through a failed call.
  platform::LargeBuffer* reusable() noexcept { return &spare_; }

 private:
  platform::LargeBuffer text_;
  platform::LargeBuffer spare_;
};

// The empty result: the address of a zero byte that the library never writes.
char* empty_text() noexcept;

}  // namespace nimbra::interface
