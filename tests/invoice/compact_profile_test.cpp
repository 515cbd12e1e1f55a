// The compact profile of the example invoice, made with the CLI and read back
// with independent tools: qpdf for the new objects, pdffonts for the embedded
// subsets, poppler and mupdf for the seal and the original string as text,
// pdftotext -bbox for the places of every other word against classic's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>

#include "compact_example.h"

namespace nimbra::test {
namespace {

// The object numbers of the PDF's image objects.
std::vector<int> image_objects(const std::string& bytes) {
  std::vector<int> found;
  const std::regex object("(\\d+) 0 obj\r\n<< /Length \\d+ /Type /XObject /Subtype /Image");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), object); it != std::sregex_iterator(); ++it)
    found.push_back(std::stoi((*it)[1]));
  return found;
}

TEST(CompactProfile, ExampleHasOneFlateImageCompressedPagesAndPassesQpdf) {
  if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  TempDir dir;
  const std::string bytes = read_file(make_invoice(dir, "compact.pdf", "compact"));
  EXPECT_EQ(qpdf_problems(bytes), "");
  // Flate, /ToUnicode and OpenType programs (the fallback font is CFF): 1.6.
  EXPECT_EQ(bytes.substr(0, 8), "%PDF-1.6");
  EXPECT_EQ(bytes.find("\r\nBI\r\n"), std::string::npos) << "an inline image is left";
  EXPECT_EQ(bytes.find("ASCII85"), std::string::npos);

  // Two pages, one logo: one image object that both pages draw.
  const std::vector<int> images = image_objects(bytes);
  ASSERT_EQ(images.size(), 1u);
  const CommandResult shown =
      run_command({"qpdf", "--show-object=" + std::to_string(images[0]), dir.file("compact.pdf")});
  EXPECT_NE(shown.out.find("/ColorSpace /DeviceRGB"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("/Filter /FlateDecode"), std::string::npos) << shown.out;
  const std::regex size("/Height (\\d+).*/Width (\\d+)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(shown.out, m, size)) << shown.out;
  const CommandResult samples = run_command(
      {"qpdf", "--show-object=" + std::to_string(images[0]), "--filtered-stream-data", dir.file("compact.pdf")});
  EXPECT_EQ(samples.out.size(), std::stoul(m[1]) * std::stoul(m[2]) * 3);

  for (const int page : {1, 2}) {
    const CommandResult content = run_command({"qpdf", "--show-pages", dir.file("compact.pdf")});
    ASSERT_EQ(content.exit_status, 0);
    const std::regex contents("page " + std::to_string(page) + ": \\d+ 0 R\n *content:\n *(\\d+) 0 R");
    ASSERT_TRUE(std::regex_search(content.out, m, contents)) << content.out;
    const std::string object = m[1];
    EXPECT_NE(run_command({"qpdf", "--show-object=" + object, dir.file("compact.pdf")}).out.find("/FlateDecode"),
              std::string::npos);
    const std::string data =
        run_command({"qpdf", "--show-object=" + object, "--filtered-stream-data", dir.file("compact.pdf")}).out;
    EXPECT_NE(data.find("/Im1 Do"), std::string::npos) << "page " << page;
  }
}

// Each rich text (the seal, the original string) is one form object, its
// text once in the file, drawn by every page; the form names every font its
// text uses.
TEST(CompactProfile, RichTextsAreFormsThatEveryPageDraws) {
  if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  TempDir dir;
  const std::string pdf = make_invoice(dir, "compact.pdf", "compact");
  const std::string bytes = read_file(pdf);
  std::vector<int> forms;
  const std::regex object("(\\d+) 0 obj\r\n<< /Length \\d+ /Type /XObject /Subtype /Form /BBox \\[0 0 612 791\\] ");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), object); it != std::sregex_iterator(); ++it)
    forms.push_back(std::stoi((*it)[1]));
  ASSERT_EQ(forms.size(), 2u) << "one form for the seal, one for the original string";

  std::string texts;
  for (const int form : forms) {
    const std::string shown = run_command({"qpdf", "--show-object=" + std::to_string(form), pdf}).out;
    EXPECT_NE(shown.find("/Filter /FlateDecode"), std::string::npos) << shown;
    const std::string data =
        run_command({"qpdf", "--show-object=" + std::to_string(form), "--filtered-stream-data", pdf}).out;
    EXPECT_EQ(data.substr(0, 4), "BT\r\n") << data.substr(0, 200);
    const std::regex font_use("/(F\\d\\d) [\\d.]+ Tf");
    int uses = 0;
    for (auto it = std::sregex_iterator(data.begin(), data.end(), font_use); it != std::sregex_iterator(); ++it, ++uses)
      EXPECT_TRUE(std::regex_search(shown, std::regex("/Font << (/F\\d\\d \\d+ 0 R )*/" + (*it)[1].str() + " \\d+ 0 R")))
          << (*it)[1] << " missing from " << shown;
    EXPECT_GE(uses, 1);
    texts += data;
  }
  const std::string seal = header_seal();
  EXPECT_NE(texts.find(seal.substr(0, 60)), std::string::npos);

  const std::string pages = run_command({"qpdf", "--show-pages", pdf}).out;
  const std::regex contents("page (\\d+): \\d+ 0 R\n *content:\n *(\\d+) 0 R");
  int n = 0;
  for (auto it = std::sregex_iterator(pages.begin(), pages.end(), contents); it != std::sregex_iterator(); ++it, ++n) {
    const std::string data = run_command({"qpdf", "--show-object=" + (*it)[2].str(), "--filtered-stream-data", pdf}).out;
    const auto bt = data.find("\r\nBT\r\n");
    ASSERT_NE(bt, std::string::npos);
    // Drawn outside the page's text object, where the pictures were.
    for (const char* use : {"\r\n/Fm1 Do\r\n", "\r\n/Fm2 Do\r\n"}) {
      const auto at = data.find(use);
      EXPECT_LT(at, bt) << use << " on page " << (*it)[1];
    }
    EXPECT_EQ(data.find(seal.substr(0, 60)), std::string::npos) << "the seal again on page " << (*it)[1];
  }
  EXPECT_EQ(n, 2);
}

TEST(CompactProfile, EveryFontIsAnEmbeddedSubsetWithToUnicode) {
  if (!have_tool("pdffonts")) GTEST_SKIP() << "pdffonts (poppler) is not installed";
  TempDir dir;
  const CommandResult fonts = run_command({"pdffonts", make_invoice(dir, "compact.pdf", "compact")});
  ASSERT_EQ(fonts.exit_status, 0) << fonts.err;
  EXPECT_EQ(fonts.err, "");
  const std::vector<std::string> lines = split_lines_lf(fonts.out);
  ASSERT_GT(lines.size(), 2u) << fonts.out;
  const std::regex row("^[A-Z]{6}\\+SegoeUI(,Bold)? .* yes yes yes +\\d+ +0$");
  for (std::size_t i = 2; i < lines.size(); ++i)
    if (!lines[i].empty()) {
      EXPECT_TRUE(std::regex_match(lines[i], row)) << lines[i];
    }
}

TEST(CompactProfile, SealAndOriginalStringComeBackAsTextAndTheSealVerifies) {
  if (!have_tool("pdftotext") || !have_tool("mutool")) GTEST_SKIP() << "poppler and mupdf read the text";
  TempDir dir;
  const std::string pdf = make_invoice(dir, "compact.pdf", "compact");
  const std::string poppler = run_command({"pdftotext", "-f", "1", "-l", "1", pdf, "-"}).out;
  const std::string mupdf = run_command({"mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf, "1"}).out;
  const std::string seal = header_seal();
  for (const std::string* text : {&poppler, &mupdf}) {
    // The seal's run breaks at any character; without the breaks it is whole.
    const std::string joined = without(*text, "\n");
    const auto at = joined.find(seal.substr(0, 40));
    ASSERT_NE(at, std::string::npos) << *text;
    EXPECT_EQ(joined.substr(at, seal.size()), seal);
  }
  // The original string wraps at its spaces too: mupdf keeps the space at a
  // break, poppler ends the line there.
  EXPECT_NE(without(mupdf, "\n").find(cadena()), std::string::npos) << mupdf;
  EXPECT_NE(without(poppler, "\n ").find(without(cadena(), " ")), std::string::npos) << poppler;

  // The seal as poppler extracts it verifies against the example's certificate.
  const std::string joined = without(poppler, "\n");
  const std::string extracted = joined.substr(joined.find(seal.substr(0, 40)), seal.size());
  EXPECT_EQ(seal_problem(extracted), "");
}

TEST(CompactProfile, EveryWordOfClassicSitsAtTheSamePlace) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  TempDir dir;
  const std::vector<Word> classic = words_of(read_file(make_invoice(dir, "classic.pdf", "classic")));
  const std::vector<Word> compact = words_of(read_file(make_invoice(dir, "compact.pdf", "compact")));
  ASSERT_GT(classic.size(), 100u);
  // Classic draws the rich texts as pictures: each of its words is a word of
  // compact's within half a point, which has the rich texts' words besides.
  for (const Word& w : classic) {
    const bool found = std::any_of(compact.begin(), compact.end(), [&](const Word& c) {
      return c.text == w.text && std::abs(c.x_min - w.x_min) <= 0.5 && std::abs(c.y_min - w.y_min) <= 0.5 &&
             std::abs(c.x_max - w.x_max) <= 0.5 && std::abs(c.y_max - w.y_max) <= 0.5;
    });
    EXPECT_TRUE(found) << w.text << " at " << w.x_min << "," << w.y_min;
  }
}

TEST(CompactProfile, FurtherPagesCostAFewKilobytes) {
  TempDir dir;
  const std::string detail = read_file(kExamples + "factura_conceptos.xml");
  // Forty more rows: two more pages of the same kind.
  const std::regex row("<ROW [^>]*/>");
  std::string rows;
  int n = 0;
  std::size_t last = 0;
  for (auto it = std::sregex_iterator(detail.begin(), detail.end(), row); it != std::sregex_iterator(); ++it, ++n) {
    rows += it->str();
    last = static_cast<std::size_t>(it->position() + it->length());
  }
  ASSERT_GT(n, 0);
  std::string more;
  while (static_cast<int>(more.size()) < 40 * static_cast<int>(rows.size()) / n) more += rows;
  const std::string grown = dir.write("grown.xml", detail.substr(0, last) + more + detail.substr(last));
  const auto base = read_file(make_invoice(dir, "base.pdf", "compact")).size();
  const auto bigger = read_file(make_invoice(dir, "grown.pdf", "compact", grown));
  const CommandResult info = run_command({"pdfinfo", dir.file("grown.pdf")});
  const auto pages = info.out.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info.out;
  const int extra = std::stoi(info.out.substr(pages + 6)) - 2;
  ASSERT_GE(extra, 1);
  // Pictures and fonts are not written again: a page is its compressed text.
  EXPECT_LE((bigger.size() - base) / static_cast<std::size_t>(extra), 4096u);
}

}  // namespace
}  // namespace nimbra::test
