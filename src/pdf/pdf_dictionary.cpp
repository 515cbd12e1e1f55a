#include "pdf/pdf_dictionary.h"

#include "platform/ascii.h"

namespace nimbra::pdf {

void Dictionary::Add(std::string key, std::string value) {
  Keys.push_back(std::move(key));
  Values.push_back(std::move(value));
}

std::ptrdiff_t Dictionary::find(std::string_view key) const noexcept {
  for (std::size_t i = 0; i < Keys.size(); ++i) {
    if (platform::ascii_iequals(Keys[i], key)) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

std::string Dictionary::Value(std::string_view key) const {
  const std::ptrdiff_t at = find(key);
  return at < 0 ? std::string() : Values[static_cast<std::size_t>(at)];
}

bool Dictionary::KeyExists(std::string_view key) const noexcept { return find(key) >= 0; }

bool Dictionary::RemoveKey(std::string_view key) {
  const std::ptrdiff_t at = find(key);
  if (at < 0) return false;
  Keys.erase(Keys.begin() + at);
  Values.erase(Values.begin() + at);
  return true;
}

void Dictionary::Clear() noexcept {
  Keys.clear();
  Values.clear();
}

}  // namespace nimbra::pdf
