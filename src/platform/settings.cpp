#include "platform/settings.h"

#include <charconv>
#include <cstdlib>

namespace nimbra::platform {
namespace {

constexpr const char* kCodePageVariable = "NIMBRA_ANSI_CODEPAGE";

// The value as printable ASCII: other bytes as \xNN.
std::string printable(std::string_view value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 15]);
    }
  }
  return out;
}

}  // namespace

CodePageSettingError::CodePageSettingError(std::string_view value)
    : std::runtime_error(std::string(kCodePageVariable) + " is \"" + printable(value) +
                         "\", which is not a Windows code page this library can convert") {}

std::optional<std::string> environment_setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

int ansi_code_page_setting(int fallback) {
  auto text = environment_setting(kCodePageVariable);
  if (!text || text->empty()) return fallback;
  int number = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (ec != std::errc{} || end != text->data() + text->size() || number <= 0) throw CodePageSettingError(*text);
  return number;
}

}  // namespace nimbra::platform
