// The compact profile's pieces at the writer: pictures as image objects,
// Flate content streams that hold classic's lines, the Base64 output, and the
// licence test of font embedding.
#include <gtest/gtest.h>

#include <regex>

#include "pdf/font_subset.h"
#include "pdf/pdf_document_filter.h"
#include "pdf_test_support.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::pdf {
namespace {

using device::Graphic;
using device::GraphicKind;
using platform::PdfProfile;

Graphic picture_control(std::shared_ptr<const platform::RgbBitmap> picture) {
  Graphic g;
  g.kind = GraphicKind::Image;
  g.width = picture->width();
  g.height = picture->height();
  g.picture = std::move(picture);
  return g;
}

std::shared_ptr<const platform::RgbBitmap> bitmap(int w, int h, bool grey) {
  auto b = std::make_shared<platform::RgbBitmap>(w, h, platform::kWhite);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto v = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
      const auto u = static_cast<std::uint8_t>(255 - v);
      b->set_pixel(x, y, grey ? platform::RgbColor{v, v, v} : platform::RgbColor{v, u, 40});
    }
  return b;
}

// Three pages: a text line each, the grey picture on every page, the colour
// picture on the second.
std::unique_ptr<PdfDocumentFilter> write(const test::TestReport& report, PdfProfile profile, bool base64,
                                         const std::shared_ptr<const platform::RgbBitmap>& grey,
                                         const std::shared_ptr<const platform::RgbBitmap>& colour) {
  auto writer = test::started_writer(report);
  writer->set_profile(profile);
  writer->set_base64_output(base64);
  for (int page = 0; page < 3; ++page) {
    writer->NewPage();
    writer->TextOut(100, 100 + page, device::ReportFont{}, device::kWhite, device::Alignment::taLeftJustify,
                    u"Página " + std::u16string(static_cast<std::size_t>(page + 1), u'x'));
    writer->AcceptGraphic(40, 200, picture_control(grey));
    if (page == 1) writer->AcceptGraphic(300, 200, picture_control(colour));
  }
  writer->Finish();
  return writer;
}

std::string qpdf_stream(const test::TempDir& dir, const std::string& file, int object) {
  const test::CommandResult r =
      test::run_command({"qpdf", "--show-object=" + std::to_string(object), "--filtered-stream-data", file});
  if (r.exit_status != 0) throw std::runtime_error("qpdf: " + r.err);
  (void)dir;
  return r.out;
}

std::string samples(const platform::RgbBitmap& b, bool grey) {
  std::string out;
  for (std::size_t i = 0; i < b.data().size(); i += grey ? 3 : 1) out.push_back(static_cast<char>(b.data()[i]));
  return out;
}

TEST(PdfCompactProfile, EachPictureIsOneImageObjectWithItsSamples) {
  if (!test::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const test::TestReport report;
  const auto grey = bitmap(40, 30, true);
  const auto colour = bitmap(20, 10, false);
  const std::string pdf = test::written(*write(report, PdfProfile::Compact, false, grey, colour));
  EXPECT_EQ(test::qpdf_problems(pdf), "");
  test::TempDir dir;
  const std::string file = dir.write("compact.pdf", pdf);

  const std::regex image("(\\d+) 0 obj\r\n<< /Length \\d+ /Type /XObject /Subtype /Image /Width (\\d+) /Height (\\d+) "
                         "/ColorSpace /(\\w+) /BitsPerComponent 8 /Filter /FlateDecode >>");
  std::vector<std::smatch> found;
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), image); it != std::sregex_iterator(); ++it)
    found.push_back(*it);
  ASSERT_EQ(found.size(), 2u) << "one object per picture, whatever the pages";
  EXPECT_EQ(found[0][2], "40");
  EXPECT_EQ(found[0][4], "DeviceGray");
  EXPECT_EQ(qpdf_stream(dir, file, std::stoi(found[0][1])), samples(*grey, true));
  EXPECT_EQ(found[1][2], "20");
  EXPECT_EQ(found[1][4], "DeviceRGB");
  EXPECT_EQ(qpdf_stream(dir, file, std::stoi(found[1][1])), samples(*colour, false));
  EXPECT_NE(pdf.find("/XObject << /Im1 " + found[0][1].str() + " 0 R /Im2 " + found[1][1].str() + " 0 R >>"),
            std::string::npos);
  EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.6\r");  // the pinned font's program is CFF-flavoured OpenType
}

// Pages 1 to 3 are objects 5, 7 and 9 in both profiles. The compact page is
// classic's page with each inline image replaced by its Do.
TEST(PdfCompactProfile, ContentStreamsAreClassicsLinesCompressed) {
  if (!test::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const test::TestReport report;
  const auto grey = bitmap(8, 8, true);
  const auto colour = bitmap(8, 8, false);
  const std::string classic = test::written(*write(report, PdfProfile::Classic, false, grey, colour));
  const std::string compact = test::written(*write(report, PdfProfile::Compact, false, grey, colour));
  test::TempDir dir;
  const std::string file = dir.write("compact.pdf", compact);
  const std::regex inline_image("BI\r\n(.|\r|\n)*?\r\nEI\r\n");
  for (const int object : {5, 7, 9}) {
    EXPECT_NE(test::object_text(compact, object).find("/Filter /FlateDecode"), std::string::npos);
    std::string expected = test::stream_of_object(classic, object);
    int image = 0;
    std::smatch m;
    while (std::regex_search(expected, m, inline_image)) {
      // The first picture of every page is the grey one.
      expected.replace(static_cast<std::size_t>(m.position()), static_cast<std::size_t>(m.length()),
                       "/Im" + std::to_string(image++ == 0 ? 1 : 2) + " Do\r\n");
    }
    EXPECT_EQ(qpdf_stream(dir, file, object) , expected + "\r\n") << "page object " << object;
  }
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Three pages of two lines in one font and colour, and on each a repeated
// block of one line in the same font: a line leaves out the colour and font
// in force in its own content stream (a page's, the form's), never one of
// another stream; the block is one form that every page draws.
TEST(PdfCompactProfile, TextLinesLeaveOutOnlyTheStateInForceInTheirStream) {
  if (!test::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const test::TestReport report;
  auto writer = test::started_writer(report);
  writer->set_profile(PdfProfile::Compact);
  const int block = 0;
  for (int page = 0; page < 3; ++page) {
    writer->NewPage();
    for (const char16_t* line : {u"uno", u"dos"})
      writer->TextOut(100, 100 + 50 * (line[0] == u'd'), device::ReportFont{}, device::kWhite,
                      device::Alignment::taLeftJustify, line);
    if (!writer->begin_repeated_block(&block, 100, 400)) {
      EXPECT_EQ(page, 0) << "the block is kept from the first page";
      writer->TextOut(100, 400, device::ReportFont{}, device::kWhite, device::Alignment::taLeftJustify, u"sello");
      writer->end_repeated_block();
    }
  }
  writer->Finish();
  const std::string pdf = test::written(*writer);
  EXPECT_EQ(test::qpdf_problems(pdf), "");
  test::TempDir dir;
  const std::string file = dir.write("compact.pdf", pdf);
  const std::regex form("(\\d+) 0 obj\r\n<< /Length \\d+ /Type /XObject /Subtype /Form /BBox \\[0 0 612 791\\] "
                        "/Resources << /Font << /F00 (\\d+) 0 R >> /ProcSet \\d+ 0 R >> /Filter /FlateDecode >>");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pdf, m, form));
  const std::string form_lines = qpdf_stream(dir, file, std::stoi(m[1]));
  EXPECT_EQ(count(form_lines, " rg\r\n"), 1u) << form_lines;
  EXPECT_EQ(count(form_lines, " Tf\r\n"), 1u) << form_lines;
  EXPECT_EQ(count(form_lines, "(sello) Tj"), 1u) << form_lines;
  EXPECT_EQ(count(pdf, "/Subtype /Form"), 1u);
  for (const int object : {5, 7, 9}) {
    const std::string page = qpdf_stream(dir, file, object);
    EXPECT_EQ(count(page, " rg\r\n"), 1u) << page;
    EXPECT_EQ(count(page, " Tf\r\n"), 1u) << page;
    EXPECT_EQ(count(page, "(dos) Tj"), 1u) << page;
    EXPECT_EQ(count(page, "/Fm1 Do\r\n"), 1u) << page;
    EXPECT_EQ(count(page, "sello"), 0u) << page;
  }
}

TEST(PdfCompactProfile, Base64OutputIsTheTextOfTheBytes) {
  const test::TestReport report;
  const auto grey = bitmap(50, 20, true);
  const auto colour = bitmap(30, 30, false);
  const std::string pdf = test::written(*write(report, PdfProfile::Compact, false, grey, colour));
  codec::Base64Text text = write(report, PdfProfile::Compact, true, grey, colour)->take_base64_text();
  ASSERT_TRUE(text.text);
  EXPECT_EQ(std::string(text.text.data(), text.length), test::openssl({"base64", "-A"}, pdf));
}

// A table directory with one OS/2 table whose fsType is given.
std::vector<std::uint8_t> font_with_fs_type(unsigned fs_type) {
  std::vector<std::uint8_t> font(12 + 16 + 10, 0);
  font[0] = 0, font[1] = 1;  // TrueType outlines
  font[5] = 1;               // one table
  const char tag[] = "OS/2";
  std::copy(tag, tag + 4, font.begin() + 12);
  font[12 + 11] = 28;  // offset
  font[12 + 15] = 10;  // length
  font[28 + 8] = static_cast<std::uint8_t>(fs_type >> 8);
  font[28 + 9] = static_cast<std::uint8_t>(fs_type);
  return font;
}

TEST(FontSubset, LicenceFlagsThatForbidEmbedding) {
  const std::pair<unsigned, bool> cases[] = {
      {0x0000, true},  {0x0002, false}, {0x0004, true},  {0x0008, true},
      {0x0200, false}, {0x0208, false}, {0x0100, true},  {0x000A, true},
  };
  for (const auto& [fs_type, permitted] : cases)
    EXPECT_EQ(embedding_permitted(font_with_fs_type(fs_type)), permitted) << std::hex << fs_type;
  EXPECT_TRUE(embedding_permitted({}));  // no OS/2: nothing forbids it
}

TEST(FontSubset, KeepsOnlyTheGlyphsAskedFor) {
  const auto face = test::pinned_fonts()->resolve("Segoe UI", false, false).face;
  const std::span<const std::uint8_t> font = face->file_data();
  const auto few = subset_font(font, {U'A', U'b'});
  const auto more = subset_font(font, {U'A', U'b', U'\u00E9', U'\u00D1', U'\u2026', U'x', U'y', U'z'});
  ASSERT_TRUE(few && more);
  EXPECT_EQ(few->outlines, font_outlines(font));
  EXPECT_LT(few->program.size(), more->program.size());
  EXPECT_LT(more->program.size(), font.size() / 4);
  EXPECT_FALSE(subset_font(std::vector<std::uint8_t>(64, 0), {U'A'}));
}

}  // namespace
}  // namespace nimbra::pdf
