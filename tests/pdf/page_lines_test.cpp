#include "pdf/page_lines.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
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

TEST(PageLines, SharedBytesAndNarrowLinesKeepTheirPlace) {
  // Shared image data between lines added as bytes below U+0100 and as
  // UTF-16, before and after a character that widens the storage; both
  // iterations give the same lines, and the shared bytes are not copied.
  const auto image = std::make_shared<const std::string>(std::string("9jqo^\0\xFF~>", 9));
  PageLines page;
  page.add_text(std::string_view("q 10 0 0 10 5 5 cm"));
  page.add_shared(image);
  page.add_raw("\r\n");
  page.add_text(std::string_view("caf\xE9", 4));
  page.add_text(u"\u20AC 10");
  page.add_shared(image);
  page.add_text(std::string_view("EI"));
  const std::vector<Line> expected = {{false, u"q 10 0 0 10 5 5 cm", {}}, {true, {}, *image},
                                      {true, {}, "\r\n"},                 {false, u"caf\u00E9", {}},
                                      {false, u"\u20AC 10", {}},           {true, {}, *image},
                                      {false, u"EI", {}}};
  EXPECT_TRUE(lines_of(page) == expected);
  std::vector<const char*> shared_addresses;
  page.for_each([](std::u16string_view) {}, [](std::string_view) { ADD_FAILURE() << "the page is wide"; },
                [&](std::string_view bytes) {
                  if (bytes.size() == image->size()) shared_addresses.push_back(bytes.data());
                });
  EXPECT_EQ(shared_addresses, (std::vector<const char*>{image->data(), image->data()}));

  PageLines narrow;
  narrow.add_text(u"BT");
  narrow.add_text(std::string_view("(Descripci\xF3n) Tj", 17));
  std::vector<std::string> latin1;
  narrow.for_each([](std::u16string_view) { ADD_FAILURE() << "the page is narrow"; },
                  [&](std::string_view text) { latin1.emplace_back(text); }, [](std::string_view) {});
  EXPECT_EQ(latin1, (std::vector<std::string>{"BT", std::string("(Descripci\xF3n) Tj", 17)}));
  EXPECT_THROW(narrow.add_shared(nullptr), std::invalid_argument);
  EXPECT_EQ(narrow.size(), 2u);
}

}  // namespace
}  // namespace nimbra::pdf
