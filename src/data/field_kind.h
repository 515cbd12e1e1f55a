// Column kinds of a data set and the packet field types that give them.
#pragma once

#include <optional>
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

// A packet field type with its refinement, mapped to a kind:
//   "string" String ("FixedChar" FixedChar, "Guid" Guid); "string.uni" WideString
//   ("FixedChar" FixedWideChar); "i1" ShortInt; "i2" SmallInt; "i4"/"int" Integer
//   ("Autoinc" AutoInc); "i8" LargeInt; "ui1" Byte; "ui2" Word; "ui4"/"uint"
//   LongWord; "ui8" LargeInt; "r4" Single; "r8" Float ("Money" Currency); "r10"
//   Extended; "fixed" BCD; "fixedFMT" FMTBcd; "boolean" Boolean; "date" Date;
//   "time" Time; "dateTime" DateTime; "SQLdateTime" TimeStamp;
//   "SQLdateTimeOffset" TimeStampOffset; "bin.hex" Bytes (any refinement such as
//   "Binary", "Text" or "Graphics" Blob); "nested" DataSet; "struct" ADT;
//   "IntArray"/"UIntArray" Array.
// Field types are case-sensitive, refinements are not. `byte_size` is the
// stored size of integer kinds (1, 2, 4, 8), 0 for the others.
struct PacketFieldType {
  FieldKind kind;
  int byte_size;
  bool is_unsigned;
};
std::optional<PacketFieldType> packet_field_type(std::string_view field_type, std::string_view subtype) noexcept;

}  // namespace nimbra::data
