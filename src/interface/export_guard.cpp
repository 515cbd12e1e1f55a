#include "interface/export_guard.h"

#include "platform/code_page.h"

namespace nimbra::interface {

std::string& last_exception_message() noexcept {
  thread_local std::string message;
  return message;
}

std::string message_for_host(const char* utf8) {
  return platform::utf16_to_ansi(platform::utf8_to_utf16(utf8 == nullptr ? "" : utf8));
}

}  // namespace nimbra::interface
