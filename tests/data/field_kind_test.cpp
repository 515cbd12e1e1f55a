#include "data/field_kind.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace nimbra::data {
namespace {

// Each row's packet types, with the row's own refinement (or one that no row
// names), give back that row's kind; so no two rows claim the same packet
// field and none is shadowed by another.
TEST(FieldKind, EveryRowRoundTripsThroughItsPacketTypes) {
  std::set<std::string_view> names;
  for (const FieldKindRow& row : field_kind_rows()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(names.insert(row.name).second) << "a second row named " << row.name;
    EXPECT_EQ(kind_name(row.kind), row.name);
    for (const PacketTypeName& type : row.packet_types) {
      if (type.name.empty()) continue;
      const auto found = packet_field_type(type.name, row.subtype.value_or("NoSuchRefinement"));
      ASSERT_TRUE(found) << type.name;
      EXPECT_EQ(kind_name(found->kind), row.name) << type.name;
      EXPECT_EQ(found->byte_size, row.byte_size) << type.name;
      EXPECT_EQ(found->is_unsigned, type.is_unsigned) << type.name;
    }
  }
}

TEST(FieldKind, FieldTypesAreCaseSensitiveRefinementsAreNot) {
  struct Case {
    std::string_view type;
    std::string_view subtype;
    const char* kind;  // nullptr: no kind
  };
  const Case cases[] = {
      {"string", "fixedchar", "FixedChar"},  {"string", "GUID", "Guid"},
      {"string", "Binary", "String"},        {"string.uni", "FIXEDCHAR", "FixedWideChar"},
      {"int", "autoinc", "AutoInc"},         {"r8", "money", "Currency"},
      {"r8", "Moneys", "Float"},             {"bin.hex", "", "Bytes"},
      {"bin.hex", "Graphics", "Blob"},       {"String", "", nullptr},
      {"I4", "", nullptr},                   {"", "", nullptr},
      {"VarBytes", "", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = packet_field_type(c.type, c.subtype);
    SCOPED_TRACE(std::string(c.type) + " " + std::string(c.subtype));
    if (c.kind == nullptr) {
      EXPECT_FALSE(found);
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(kind_name(found->kind), c.kind);
    }
  }
}

}  // namespace
}  // namespace nimbra::data
