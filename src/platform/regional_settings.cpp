/*
 * Turns Windows currency pattern numbers into templates by using the number as a table index, so
 * the order of the entries matters; the ICU build searches the same templates to get from a form
 * to its number.
 */
#include "platform/regional_settings.h"

namespace nimbra::platform {
namespace {

constexpr std::string_view positive_forms[] = {"$1", "1$", "$ 1", "1 $"};
constexpr std::string_view negative_forms[] = {"($1)", "-$1",   "$-1",  "$1-",  "(1$)", "-1$",  "1-$",  "1$-",
                                               "-1 $", "-$ 1",  "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

}  // namespace

std::string_view positive_currency_form(int pattern) noexcept {
  return positive_forms[pattern >= 0 && pattern <= 3 ? pattern : 0];
}

std::string_view negative_currency_form(int pattern) noexcept {
  return negative_forms[pattern >= 0 && pattern <= 15 ? pattern : 0];
}

}  // namespace nimbra::platform
