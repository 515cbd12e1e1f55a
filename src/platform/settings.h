// Settings read from the environment, once, when first needed.
#pragma once

#include <optional>
#include <string>

namespace nimbra::platform {

// The value of an environment variable, or nothing when it is unset.
std::optional<std::string> environment_setting(const char* name);

// NIMBRA_ANSI_CODEPAGE as a number; `fallback` when unset or not a number.
int ansi_code_page_setting(int fallback = 1252);

}  // namespace nimbra::platform
