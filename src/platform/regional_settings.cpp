#include "platform/regional_settings.h"

namespace nimbra::platform {
namespace {

constexpr std::string_view positive_forms[] = {"$1", "1$", "$ 1", "1 $"};
constexpr std::string_view negative_forms[] = {"($1)", "-$1",   "$-1",  "$1-",  "(1$)", "-1$",  "1-$",  "1$-",
                                               "-1 $", "-$ 1",  "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

std::string strip_codeset(std::string name) {
  const auto cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.erase(cut);
  return name;
}

}  // namespace

std::string_view positive_currency_form(int pattern) noexcept {
  return positive_forms[pattern >= 0 && pattern <= 3 ? pattern : 0];
}

std::string_view negative_currency_form(int pattern) noexcept {
  return negative_forms[pattern >= 0 && pattern <= 15 ? pattern : 0];
}

std::string host_locale_name(const LocaleEnvironment& environment) {
  for (const auto* value : {&environment.nimbra_locale, &environment.lc_all, &environment.lc_monetary,
                            &environment.lang}) {
    if (*value && !(*value)->empty()) return strip_codeset(**value);
  }
  return {};
}

}  // namespace nimbra::platform
