#include "interface/result_slot.h"

namespace nimbra::interface {

char* ResultSlot::store(std::string_view text) {
  platform::SecretBytes next;
  next.reserve(text.size() + 1);
  next.assign(text.begin(), text.end());
  next.push_back('\0');
  text_.swap(next);  // the old text is wiped as `next` releases it
  return text_.data();
}

char* empty_text() noexcept {
  static char zero = '\0';
  return &zero;
}

}  // namespace nimbra::interface
