// A small string-to-string map in two parallel lists, looked up ignoring case;
// a repeated key adds a second pair and the first one wins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::pdf {

class Dictionary {
 public:
  void Add(std::string key, std::string value);
  // The value of the first key equal to `key` ignoring case, or "".
  std::string Value(std::string_view key) const;
  bool KeyExists(std::string_view key) const noexcept;
  // Removes the first matching pair; false when there is none.
  bool RemoveKey(std::string_view key);
  const std::string& Key(std::size_t index) const { return Keys.at(index); }
  void Clear() noexcept;
  std::size_t Count() const noexcept { return Keys.size(); }

  std::vector<std::string> Keys;
  std::vector<std::string> Values;

 private:
  std::ptrdiff_t find(std::string_view key) const noexcept;
};

}  // namespace nimbra::pdf
