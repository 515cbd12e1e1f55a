// Column kinds of a data set and the packet field types that give them.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace nimbra::data {

// The classic data-set field types; kind_name() gives the name used in messages.
enum class FieldKind {
  String,
  WideString,
  FixedChar,
  FixedWideChar,
  Guid,
  SmallInt,
  Integer,
  Word,
  AutoInc,
  ShortInt,
  Byte,
  LargeInt,
  LongWord,
  Float,
  Currency,
  Single,
  Extended,
  BCD,
  FMTBcd,
  Boolean,
  Date,
  Time,
  DateTime,
  TimeStamp,
  TimeStampOffset,
  Bytes,
  VarBytes,
  Blob,
  DataSet,
  ADT,
  Array,
};

std::string_view kind_name(FieldKind kind) noexcept;

// Families of kinds that a persistent field accepts from a packet column.
enum class KindFamily { Text, WideText, Integer, Floating, Single, Extended, DateTime, Other };
KindFamily kind_family(FieldKind kind) noexcept;
// True when a persistent field of kind `expected` accepts a column of kind `actual`.
bool same_kind_family(FieldKind expected, FieldKind actual) noexcept;

// How the values of a kind are held in a row.
enum class ValueClass { Text, Integer, Single, Double, Boolean, DateTime, Raw };
ValueClass value_class(FieldKind kind) noexcept;

// A packet field type ("i4", "string.uni", ...) and whether its integers are
// unsigned.
struct PacketTypeName {
  std::string_view name;
  bool is_unsigned = false;
};

// What is known of one kind; every function here reads these rows. A packet
// field gives the kind when its field type is one of `packet_types` and its
// refinement (SUBTYPE) is `subtype`; a row without a subtype takes every
// refinement that no other row of its field type names.
struct FieldKindRow {
  FieldKind kind;
  std::string_view name;
  KindFamily family;
  ValueClass value_class;
  int byte_size;                    // stored size of integer kinds (1, 2, 4, 8), else 0
  PacketTypeName packet_types[2];   // unused ones have an empty name
  std::optional<std::string_view> subtype;
};

// One row per kind, in FieldKind order.
std::span<const FieldKindRow> field_kind_rows() noexcept;

// A packet field type with its refinement, mapped to a kind by the rows above.
// Field types are case-sensitive, refinements are not.
struct PacketFieldType {
  FieldKind kind;
  int byte_size;
  bool is_unsigned;
};
std::optional<PacketFieldType> packet_field_type(std::string_view field_type, std::string_view subtype) noexcept;

}  // namespace nimbra::data
