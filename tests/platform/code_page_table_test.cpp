#include "platform/code_page_table.h"

#include <gtest/gtest.h>

#include <string>

namespace nimbra::platform {
namespace {

// Which code pages get which tables. UTF-8's bytes each convert alone (to
// U+FFFD above 0x7F, as fonts see them), but a string of them is not the sum
// of its bytes' characters, so its conversions never run on the tables.
TEST(CodePageTable, ByteCharactersOfSingleByteCodePagesAndUtf8) {
  struct Case {
    int code_page;
    bool byte_characters;
    bool tables;
  };
  const Case cases[] = {{1252, true, true}, {1253, true, true}, {437, true, true}, {65001, true, false},
                        {932, false, false}, {936, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code_page);
    const CodePage page(c.code_page);
    const CodePageTable& table = code_page_table(page);
    EXPECT_EQ(&table, &code_page_table(CodePage(c.code_page)));  // built once
    EXPECT_EQ(table.has_tables(), c.tables);
    const auto* characters = table.byte_characters();
    ASSERT_EQ(characters != nullptr, c.byte_characters);
    if (characters == nullptr) continue;
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(std::u16string(1, (*characters)[static_cast<std::size_t>(b)]),
                page.to_utf16(std::string(1, static_cast<char>(b))))
          << "byte " << b;
  }
  EXPECT_EQ((*code_page_table(CodePage(65001)).byte_characters())[0xC3], u'\uFFFD');
}

}  // namespace
}  // namespace nimbra::platform
