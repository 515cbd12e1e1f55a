#include "data/field_kind.h"

#include <iterator>

#include "platform/ascii.h"

namespace nimbra::data {
namespace {

// The subtype of a row that takes the refinements no other row names.
constexpr std::optional<std::string_view> any_subtype = std::nullopt;

using F = FieldKind;
using K = KindFamily;
using V = ValueClass;

constexpr FieldKindRow rows[] = {
    // kind, name, family, value class, byte size, packet types, subtype
    {F::String,          "String",          K::Text,     V::Text,     0, {{"string"}},                    any_subtype},
    {F::WideString,      "WideString",      K::WideText, V::Text,     0, {{"string.uni"}},                any_subtype},
    {F::FixedChar,       "FixedChar",       K::Text,     V::Text,     0, {{"string"}},                    "FixedChar"},
    {F::FixedWideChar,   "FixedWideChar",   K::WideText, V::Text,     0, {{"string.uni"}},                "FixedChar"},
    {F::Guid,            "Guid",            K::Text,     V::Text,     0, {{"string"}},                    "Guid"},
    {F::SmallInt,        "SmallInt",        K::Integer,  V::Integer,  2, {{"i2"}},                        any_subtype},
    {F::Integer,         "Integer",         K::Integer,  V::Integer,  4, {{"i4"}, {"int"}},               any_subtype},
    {F::Word,            "Word",            K::Integer,  V::Integer,  2, {{"ui2", true}},                 any_subtype},
    {F::AutoInc,         "AutoInc",         K::Integer,  V::Integer,  4, {{"i4"}, {"int"}},               "Autoinc"},
    {F::ShortInt,        "ShortInt",        K::Integer,  V::Integer,  1, {{"i1"}},                        any_subtype},
    {F::Byte,            "Byte",            K::Integer,  V::Integer,  1, {{"ui1", true}},                 any_subtype},
    {F::LargeInt,        "LargeInt",        K::Other,    V::Integer,  8, {{"i8"}, {"ui8", true}},         any_subtype},
    {F::LongWord,        "LongWord",        K::Other,    V::Integer,  4, {{"ui4", true}, {"uint", true}}, any_subtype},
    {F::Float,           "Float",           K::Floating, V::Double,   0, {{"r8"}},                        any_subtype},
    {F::Currency,        "Currency",        K::Floating, V::Double,   0, {{"r8"}},                        "Money"},
    {F::Single,          "Single",          K::Single,   V::Single,   0, {{"r4"}},                        any_subtype},
    {F::Extended,        "Extended",        K::Extended, V::Double,   0, {{"r10"}},                       any_subtype},
    {F::BCD,             "BCD",             K::Other,    V::Double,   0, {{"fixed"}},                     any_subtype},
    {F::FMTBcd,          "FMTBcd",          K::Other,    V::Double,   0, {{"fixedFMT"}},                  any_subtype},
    {F::Boolean,         "Boolean",         K::Other,    V::Boolean,  0, {{"boolean"}},                   any_subtype},
    {F::Date,            "Date",            K::DateTime, V::DateTime, 0, {{"date"}},                      any_subtype},
    {F::Time,            "Time",            K::DateTime, V::DateTime, 0, {{"time"}},                      any_subtype},
    {F::DateTime,        "DateTime",        K::DateTime, V::DateTime, 0, {{"dateTime"}},                  any_subtype},
    {F::TimeStamp,       "TimeStamp",       K::Other,    V::DateTime, 0, {{"SQLdateTime"}},               any_subtype},
    {F::TimeStampOffset, "TimeStampOffset", K::Other,    V::DateTime, 0, {{"SQLdateTimeOffset"}},         any_subtype},
    {F::Bytes,           "Bytes",           K::Other,    V::Raw,      0, {{"bin.hex"}},                   ""},
    {F::VarBytes,        "VarBytes",        K::Other,    V::Raw,      0, {},                              any_subtype},
    {F::Blob,            "Blob",            K::Other,    V::Raw,      0, {{"bin.hex"}},                   any_subtype},
    {F::DataSet,         "DataSet",         K::Other,    V::Raw,      0, {{"nested"}},                    any_subtype},
    {F::ADT,             "ADT",             K::Other,    V::Raw,      0, {{"struct"}},                    any_subtype},
    {F::Array,           "Array",           K::Other,    V::Raw,      0, {{"IntArray"}, {"UIntArray"}},   any_subtype},
};

constexpr bool one_row_per_kind_in_order() {
  if (std::size(rows) != static_cast<std::size_t>(FieldKind::Array) + 1) return false;
  for (std::size_t i = 0; i < std::size(rows); ++i)
    if (rows[i].kind != static_cast<FieldKind>(i)) return false;
  return true;
}
static_assert(one_row_per_kind_in_order(), "the kinds' rows follow FieldKind, one row each");

const FieldKindRow& row_of(FieldKind kind) noexcept { return rows[static_cast<std::size_t>(kind)]; }

}  // namespace

std::span<const FieldKindRow> field_kind_rows() noexcept { return rows; }

std::string_view kind_name(FieldKind kind) noexcept { return row_of(kind).name; }

KindFamily kind_family(FieldKind kind) noexcept { return row_of(kind).family; }

bool same_kind_family(FieldKind expected, FieldKind actual) noexcept {
  const KindFamily family = kind_family(expected);
  // Every kind outside the named families is a family of its own.
  if (family == KindFamily::Other) return expected == actual;
  return family == kind_family(actual);
}

ValueClass value_class(FieldKind kind) noexcept { return row_of(kind).value_class; }

std::optional<PacketFieldType> packet_field_type(std::string_view type, std::string_view subtype) noexcept {
  std::optional<PacketFieldType> unnamed;  // the kind of the refinements no row names
  for (const FieldKindRow& row : rows) {
    for (const PacketTypeName& packet_type : row.packet_types) {
      if (packet_type.name.empty() || packet_type.name != type) continue;
      const PacketFieldType found{row.kind, row.byte_size, packet_type.is_unsigned};
      if (!row.subtype) {
        if (!unnamed) unnamed = found;
      } else if (platform::ascii_iequals(*row.subtype, subtype)) {
        return found;
      }
    }
  }
  return unnamed;
}

}  // namespace nimbra::data
