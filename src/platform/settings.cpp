#include "platform/settings.h"

#include <charconv>
#include <cstdlib>

namespace nimbra::platform {

std::optional<std::string> environment_setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

int ansi_code_page_setting(int fallback) {
  auto text = environment_setting("NIMBRA_ANSI_CODEPAGE");
  if (!text || text->empty()) return fallback;
  int number = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (ec != std::errc{} || end != text->data() + text->size() || number <= 0) return fallback;
  return number;
}

}  // namespace nimbra::platform
