// What a data packet holds once read: the columns and the rows of a table.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "data/date_time.h"
#include "data/field_kind.h"

namespace nimbra::data {

struct Column {
  std::string name;         // the data set's name for it (duplicates get "_1", "_2", ...)
  std::string packet_name;  // the ROW attribute that holds its values
  std::string display_name; // "fieldname" when the packet gives one
  FieldKind kind = FieldKind::String;
  int size = 0;       // text: the maximum length (0: none); BCD: the scale
  int precision = 0;  // BCD: the digits; floating point: the display precision (0: 15)
  bool read_only = false;
  bool required = false;
  bool hidden = false;
  bool link_field = false;
};

// A value as its kind holds it (see value_class()): text (UTF-8), integer,
// single, double, boolean or date-time; kinds the invoice never reads
// (binary, nested, ...) keep their packet text. monostate is null. Integers
// are int64_t, but those of an unsigned 8-byte packet type ("ui8") are
// uint64_t, which holds their whole range.
using Value = std::variant<std::monostate, std::string, std::int64_t, std::uint64_t, float, double, bool, DateTime>;

// Rows are sparse: a null column has no cell, so memory follows the packet's
// size rather than rows times columns.
struct Cell {
  std::uint32_t column = 0;
  Value value;
};

struct Row {
  std::vector<Cell> cells;  // ordered by column

  // The value of a column, or null.
  const Value& value(std::size_t column) const noexcept;
};

struct DataPacket {
  std::vector<Column> columns;
  std::vector<Row> rows;
};

}  // namespace nimbra::data
