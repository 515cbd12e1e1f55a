#include "data/field_kind.h"

#include <array>

#include "platform/ascii.h"

namespace nimbra::data {
std::string_view kind_name(FieldKind kind) noexcept {
  static constexpr std::array<std::string_view, 31> names = {
      "String",   "WideString", "FixedChar", "FixedWideChar", "Guid",      "SmallInt",        "Integer",
      "Word",     "AutoInc",    "ShortInt",  "Byte",          "LargeInt",  "LongWord",        "Float",
      "Currency", "Single",     "Extended",  "BCD",           "FMTBcd",    "Boolean",         "Date",
      "Time",     "DateTime",   "TimeStamp", "TimeStampOffset", "Bytes",   "VarBytes",        "Blob",
      "DataSet",  "ADT",        "Array"};
  return names[static_cast<std::size_t>(kind)];
}

KindFamily kind_family(FieldKind kind) noexcept {
  switch (kind) {
    case FieldKind::String:
    case FieldKind::FixedChar:
    case FieldKind::Guid:
      return KindFamily::Text;
    case FieldKind::WideString:
    case FieldKind::FixedWideChar:
      return KindFamily::WideText;
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::AutoInc:
    case FieldKind::ShortInt:
    case FieldKind::Byte:
      return KindFamily::Integer;
    case FieldKind::Float:
    case FieldKind::Currency:
      return KindFamily::Floating;
    case FieldKind::Single:
      return KindFamily::Single;
    case FieldKind::Extended:
      return KindFamily::Extended;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
      return KindFamily::DateTime;
    default:
      return KindFamily::Other;
  }
}

bool same_kind_family(FieldKind expected, FieldKind actual) noexcept {
  const KindFamily family = kind_family(expected);
  // Every kind outside the named families is a family of its own.
  if (family == KindFamily::Other) return expected == actual;
  return family == kind_family(actual);
}

ValueClass value_class(FieldKind kind) noexcept {
  switch (kind) {
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::FixedChar:
    case FieldKind::FixedWideChar:
    case FieldKind::Guid:
      return ValueClass::Text;
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::AutoInc:
    case FieldKind::ShortInt:
    case FieldKind::Byte:
    case FieldKind::LargeInt:
    case FieldKind::LongWord:
      return ValueClass::Integer;
    case FieldKind::Single:
      return ValueClass::Single;
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::Extended:
    case FieldKind::BCD:
    case FieldKind::FMTBcd:
      return ValueClass::Double;
    case FieldKind::Boolean:
      return ValueClass::Boolean;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
    case FieldKind::TimeStamp:
    case FieldKind::TimeStampOffset:
      return ValueClass::DateTime;
    default:
      return ValueClass::Raw;
  }
}

std::optional<PacketFieldType> packet_field_type(std::string_view type, std::string_view subtype) noexcept {
  auto is = [&](std::string_view refinement) { return platform::ascii_iequals(subtype, refinement); };
  if (type == "string") {
    if (is("FixedChar")) return PacketFieldType{FieldKind::FixedChar, 0, false};
    if (is("Guid")) return PacketFieldType{FieldKind::Guid, 0, false};
    return PacketFieldType{FieldKind::String, 0, false};
  }
  if (type == "string.uni") {
    if (is("FixedChar")) return PacketFieldType{FieldKind::FixedWideChar, 0, false};
    return PacketFieldType{FieldKind::WideString, 0, false};
  }
  if (type == "i1") return PacketFieldType{FieldKind::ShortInt, 1, false};
  if (type == "i2") return PacketFieldType{FieldKind::SmallInt, 2, false};
  if (type == "i4" || type == "int") {
    if (is("Autoinc")) return PacketFieldType{FieldKind::AutoInc, 4, false};
    return PacketFieldType{FieldKind::Integer, 4, false};
  }
  if (type == "i8") return PacketFieldType{FieldKind::LargeInt, 8, false};
  if (type == "ui1") return PacketFieldType{FieldKind::Byte, 1, true};
  if (type == "ui2") return PacketFieldType{FieldKind::Word, 2, true};
  if (type == "ui4" || type == "uint") return PacketFieldType{FieldKind::LongWord, 4, true};
  if (type == "ui8") return PacketFieldType{FieldKind::LargeInt, 8, true};
  if (type == "r4") return PacketFieldType{FieldKind::Single, 0, false};
  if (type == "r8") return PacketFieldType{is("Money") ? FieldKind::Currency : FieldKind::Float, 0, false};
  if (type == "r10") return PacketFieldType{FieldKind::Extended, 0, false};
  if (type == "fixed") return PacketFieldType{FieldKind::BCD, 0, false};
  if (type == "fixedFMT") return PacketFieldType{FieldKind::FMTBcd, 0, false};
  if (type == "boolean") return PacketFieldType{FieldKind::Boolean, 0, false};
  if (type == "date") return PacketFieldType{FieldKind::Date, 0, false};
  if (type == "time") return PacketFieldType{FieldKind::Time, 0, false};
  if (type == "dateTime") return PacketFieldType{FieldKind::DateTime, 0, false};
  if (type == "SQLdateTime") return PacketFieldType{FieldKind::TimeStamp, 0, false};
  if (type == "SQLdateTimeOffset") return PacketFieldType{FieldKind::TimeStampOffset, 0, false};
  if (type == "bin.hex") return PacketFieldType{subtype.empty() ? FieldKind::Bytes : FieldKind::Blob, 0, false};
  if (type == "nested") return PacketFieldType{FieldKind::DataSet, 0, false};
  if (type == "struct") return PacketFieldType{FieldKind::ADT, 0, false};
  if (type == "IntArray" || type == "UIntArray") return PacketFieldType{FieldKind::Array, 0, false};
  return std::nullopt;
}

}  // namespace nimbra::data
