#include "pdf/glyph_table.h"

#include <algorithm>
#include <array>

namespace nimbra::pdf {
namespace {

constexpr UniGlyph kByName[] = {
#include "pdf/adobe_glyph_list.inc"
};
constexpr std::size_t kCount = std::size(kByName);
static_assert(kCount == 1051);

// The same entries ordered by Unicode value, sorted at compile time.
constexpr std::array<UniGlyph, kCount> kById = [] {
  std::array<UniGlyph, kCount> sorted{};
  std::copy(std::begin(kByName), std::end(kByName), sorted.begin());
  std::sort(sorted.begin(), sorted.end(), [](const UniGlyph& a, const UniGlyph& b) { return a.ID < b.ID; });
  return sorted;
}();

constexpr bool ids_unique() {
  for (std::size_t i = 1; i < kCount; ++i) {
    if (kById[i - 1].ID == kById[i].ID) return false;
  }
  return true;
}
static_assert(ids_unique(), "every Unicode value names one glyph");

}  // namespace

std::span<const UniGlyph> glyph_table() noexcept { return kByName; }

std::string_view glyph_name(char16_t id) noexcept {
  const auto it = std::lower_bound(kById.begin(), kById.end(), id,
                                   [](const UniGlyph& g, char16_t value) { return g.ID < value; });
  if (it == kById.end() || it->ID != id) return {};
  return it->Name;
}

}  // namespace nimbra::pdf
