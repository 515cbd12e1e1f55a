#include "pdf/page_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbra::pdf {
namespace {

// A page's lines as they come back: text lines as UTF-16, raw ones marked.
struct Line {
  bool raw;
  std::u16string text;
  std::string bytes;
  bool operator==(const Line&) const = default;
};

std::vector<Line> lines_of(const PageLines& page) {
  std::vector<Line> out;
  page.for_each([&](std::u16string_view text) { out.push_back({false, std::u16string(text), {}}); },
                [&](std::string_view bytes) { out.push_back({true, {}, std::string(bytes)}); });
  return out;
}

TEST(PageLines, GiveBackEveryLineInOrder) {
  // Lines below U+0100 only, a character beyond it after some (earlier lines
  // must survive the change of storage), raw lines between, empty lines.
  const std::vector<std::vector<Line>> cases = {
      {},
      {{false, u"", {}}},
      {{false, u"BT", {}}, {false, u"(Descripci\u00F3n \u00FF) Tj", {}}, {false, u"", {}}},
      {{false, u"0.75 w", {}}, {true, {}, std::string("J3V\0\xFF\r\n", 7)}, {false, u"EI", {}}, {true, {}, ""}},
      {{false, u"caf\u00E9", {}}, {false, u"\u20AC 10", {}}, {false, u"\u00E9", {}}, {true, {}, "x"},
       {false, u"\U0001F600", {}}},
  };
  for (const auto& lines : cases) {
    PageLines page;
    for (const Line& line : lines) {
      if (line.raw)
        page.add_raw(line.bytes);
      else
        page.add_text(line.text);
    }
    EXPECT_EQ(page.size(), lines.size());
    EXPECT_EQ(page.empty(), lines.empty());
    EXPECT_TRUE(lines_of(page) == lines) << "case of " << lines.size() << " lines";
  }
}

}  // namespace
}  // namespace nimbra::pdf
