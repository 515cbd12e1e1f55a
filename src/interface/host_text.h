// A text argument of the host: a null address reads as the empty string.
#pragma once

#include <string_view>

namespace nimbra::interface {

inline std::string_view host_text(const char* text) noexcept {
  return text == nullptr ? std::string_view{} : std::string_view(text);
}

}  // namespace nimbra::interface
