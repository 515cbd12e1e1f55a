// Settings read from the environment, once, when first needed.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nimbra::platform {

// The value of an environment variable, or nothing when it is unset.
std::optional<std::string> environment_setting(const char* name);

// NIMBRA_ANSI_CODEPAGE names a code page the library cannot use. Its message
// names the variable and its value and is plain ASCII, so that it reaches the
// host even though no ANSI code page is in effect.
class CodePageSettingError : public std::runtime_error {
 public:
  explicit CodePageSettingError(std::string_view value);
};

// NIMBRA_ANSI_CODEPAGE as a number; `fallback` when unset or empty. Throws
// CodePageSettingError when the value is not a positive decimal number.
int ansi_code_page_setting(int fallback);

}  // namespace nimbra::platform
