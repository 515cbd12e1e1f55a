#include "data/data_packet.h"

#include <algorithm>

namespace nimbra::data {

const Value& Row::value(std::size_t column) const noexcept {
  static const Value null_value;
  const auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                   [](const Cell& cell, std::size_t c) { return cell.column < c; });
  if (it == cells.end() || it->column != column) return null_value;
  return it->value;
}

}  // namespace nimbra::data
