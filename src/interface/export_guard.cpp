#include "interface/export_guard.h"

#include "platform/code_page.h"
#include "platform/settings.h"
#include "platform/thread_storage.h"

namespace nimbra::interface {

std::string* last_exception_message() noexcept {
  struct LastException {
    std::string message;
  };
  try {
    return &platform::per_thread<LastException>().message;
  } catch (...) {
    return nullptr;
  }
}

std::string message_for_host(const char* utf8) {
  const std::u16string text = platform::utf8_to_utf16(utf8 == nullptr ? "" : utf8);
  try {
    return platform::utf16_to_ansi(text);
  } catch (const platform::CodePageSettingError&) {
    // No ANSI code page is in effect: ASCII is read alike by every host.
    return platform::utf16_to_us_ascii(text);
  }
}

}  // namespace nimbra::interface
