// Rules, shapes and pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "codec/ascii85.h"
#include "codec/lzw.h"
#include "pdf/pdf_document_filter.h"
#include "pdf_test_support.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::pdf {

using codec::LZWDecode;
namespace {

using test::split_lines;
using test::stream_of_object;
using Lines = std::vector<std::string>;
using device::Graphic;
using device::GraphicKind;

// Fields not set here keep Graphic's defaults, and the tests count on them: a solid brush and a
// solid black pen of width 1.
Graphic graphic(GraphicKind kind, int width, int height) {
  Graphic g;
  g.kind = kind;
  g.width = width;
  g.height = height;
  return g;
}

// The graphics block of page 1 (content up to "BT").
Lines graphics_lines(const std::string& pdf) {
  // Object 5 is the content stream of page 1, so these tests depend on the order in which the
  // writer numbers its objects.
  const std::string content = stream_of_object(pdf, 5);
  Lines lines = split_lines(content.substr(0, content.find("BT\r\n")));
  // The line end before "BT" leaves an empty last line. Without dropping it, a page with no
  // graphics would not give an empty list.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Gives each test a started writer with its first page open. A test draws, then calls finish()
// once for the document's bytes.
class PdfGraphics : public ::testing::Test {
 protected:
  // Tests that loop over cases call this again by hand: it replaces the finished writer with a
  // fresh one, while the report is shared.
  void SetUp() override {
    writer = test::started_writer(report);
    writer->NewPage();
  }
  std::string finish() {
    writer->Finish();
    return test::written(*writer);
  }
  // Letter: the page is 791.99 points high. At 96 dpi a pixel is one unit in
  // the last place less than 0.75 points, so whole products truncate one lower.
  test::TestReport report;
  // Declared after the report it was started with, so it is destroyed first.
  std::unique_ptr<PdfDocumentFilter> writer;
};

// A clear pen gives a fill pass only and a solid pen adds a stroke pass, so the two calls write
// three blocks. Sizes are cut to whole points: 65 pixels are 48.74 points and print as 48.
TEST_F(PdfGraphics, ColumnHeaderBoxAndItsOutline) {
  Graphic box = graphic(GraphicKind::Rectangle, 65, 25);
  box.brush.color = device::kBlack;
  box.pen.style = device::PenStyle::psClear;
  writer->AcceptGraphic(200, 240, box);
  box.pen.style = device::PenStyle::psSolid;
  box.pen.color = {255, 0, 0};
  writer->AcceptGraphic(200, 240, box);
  const std::string pdf = finish();
  // Left 149.99, bottom 791.99 - 179.99 - 18.74 = 593.25, 48.74 x 18.74.
  EXPECT_EQ(graphics_lines(pdf), (Lines{"0.75 w", "0.00 0.00 0.00 rg", "149 593 48 18 re f",  //
                                        "0.75 w", "0.00 0.00 0.00 rg", "149 593 48 18 re f",  //
                                        "0.75 w", "1.00 0.00 0.00 RG", "149 593 48 18 re s"}));
  EXPECT_EQ(test::qpdf_problems(pdf), "");
}

TEST_F(PdfGraphics, RuleAndLineShapes) {
  Graphic rule = graphic(GraphicKind::Rule, 100, 10);  // pen width 1
  rule.pen.color = {0, 0, 255};
  writer->AcceptGraphic(0, 0, rule);
  struct Case {
    GraphicKind kind;
    Lines segments;
  };
  // A box 80 x 40 px at the top-left corner: 59.99 x 29.99 points, y = 791.99.
  const Case cases[] = {
      {GraphicKind::HorizontalLine, {"0 776 m 59 776 l s"}},
      {GraphicKind::VerticalLine, {"29 761 m 29 791 l s"}},
      {GraphicKind::TopAndBottom, {"0 791 m 59 791 l s", "0 761 m 59 761 l s"}},
      {GraphicKind::LeftAndRight, {"0 761 m 0 791 l s", "59 761 m 59 791 l s"}},
      {GraphicKind::RightDiagonal, {"0 791 m 59 761 l s"}},
      {GraphicKind::LeftDiagonal, {"0 761 m 59 791 l s"}},
      {GraphicKind::RoundRect, {}},
  };
  // The rule: 3.74 below its top, 74.99 long.
  Lines expected = {" 1 w", "0.00 0.00 1.00 RG", "0 788 m 74 788 l s"};
  // All shapes go on the same page, so their expected lines pile up in drawing order. For the
  // horizontal line, the middle of 40 pixels lies 15 points below the top: 791.99 - 15 = 776.99,
  // printed as 776.
  for (const Case& c : cases) {
    Graphic shape = graphic(c.kind, 80, 40);
    shape.brush.color = {0, 255, 0};  // filled, yet lines take the pen colour
    shape.pen.width = 2;
    writer->AcceptGraphic(0, 0, shape);
    if (c.segments.empty()) continue;  // a round rectangle writes nothing
    // The brush and the pen are both solid, so there are two passes; a line has nothing to fill,
    // and both passes stroke the same segments.
    for (int pass = 0; pass < 2; ++pass) {
      expected.insert(expected.end(), {" 1 w", "0.00 0.00 0.00 RG"});  // 2 px: 1.49 points
      expected.insert(expected.end(), c.segments.begin(), c.segments.end());
    }
  }
  const std::string pdf = finish();
  EXPECT_EQ(graphics_lines(pdf), expected);
  EXPECT_EQ(test::qpdf_problems(pdf), "");
}

TEST_F(PdfGraphics, PenAndBrushStylesDecidePasses) {
  struct Case {
    device::BrushStyle brush;
    device::PenStyle pen;
    Lines colour_lines;
  };
  // The table shows the rule: the first pass fills with a solid brush and strokes with a clear
  // one, whatever the pen; a second pass strokes only if the pen is not clear. Clear with clear
  // therefore still writes one outline.
  const Case cases[] = {
      {device::BrushStyle::bsSolid, device::PenStyle::psClear, {"0.00 1.00 0.00 rg"}},
      {device::BrushStyle::bsSolid, device::PenStyle::psSolid, {"0.00 1.00 0.00 rg", "1.00 0.00 0.00 RG"}},
      {device::BrushStyle::bsClear, device::PenStyle::psSolid, {"1.00 0.00 0.00 RG", "1.00 0.00 0.00 RG"}},
      {device::BrushStyle::bsClear, device::PenStyle::psClear, {"1.00 0.00 0.00 RG"}},
  };
  for (const Case& c : cases) {
    // finish() closes the document, so each case needs a writer of its own.
    SetUp();
    Graphic shape = graphic(GraphicKind::Rectangle, 100, 10);
    shape.brush = {{0, 255, 0}, c.brush};
    shape.pen = {{255, 0, 0}, 1, c.pen};
    writer->AcceptGraphic(0, 0, shape);
    Lines colours;
    for (const std::string& line : graphics_lines(finish())) {
      // In PDF "rg" sets the fill colour and "RG" the stroke colour, so these lines alone tell the
      // passes and their order.
      if (line.ends_with(" rg") || line.ends_with(" RG")) colours.push_back(line);
    }
    EXPECT_EQ(colours, c.colour_lines);
  }
}

TEST_F(PdfGraphics, CircleIsFourQuarterEllipses) {
  Graphic circle = graphic(GraphicKind::Ellipse, 80, 40);
  circle.brush.color = device::kBlack;
  circle.pen.style = device::PenStyle::psClear;
  writer->AcceptGraphic(0, 0, circle);
  const std::string pdf = finish();
  const Lines lines = graphics_lines(pdf);
  // Line width, colour, starting point and four curves; the clear pen leaves only the filling
  // pass.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], " 1 w");
  EXPECT_EQ(lines[1], "0.00 0.00 0.00 rg");
  // The path starts at the top middle of a 60 x 30 point box and runs clockwise. Its coordinates
  // are rounded to one decimal, not cut to whole points, so 791.99 prints as 792.0.
  EXPECT_EQ(lines[2], "  30.0  792.0 m");
  // rx 30, ry 15: k = 16.5687 and 8.2844.
  EXPECT_EQ(lines[3], "46.6   792.0    60.0   785.3    60.0   777.0 c");
  EXPECT_EQ(lines[4], "60.0   768.7    46.6   762.0    30.0   762.0 c");
  EXPECT_EQ(lines[5], "13.4   762.0     0.0   768.7     0.0   777.0 c");
  EXPECT_EQ(lines[6], "0.0   785.3    13.4   792.0    30.0   792.0 c f");
  EXPECT_EQ(test::qpdf_problems(pdf), "");
}

// The end points alone decide how the curve leaves its start: vertically when x and y grow or
// shrink together, horizontally when one grows and the other shrinks. From (0, 0) to (10, 20) the
// control points are (0, 11.05) and (10 - 5.52, 20).
TEST(PdfQuarterEllipse, ControlPointsByDirection) {
  struct Case {
    long double x0, y0, x3, y3;
    const char* line;
  };
  // rx = 10, ry = 20: kx = 5.5229, ky = 11.0458.
  const Case cases[] = {
      {0, 0, 10, 20, "0.0    11.0     4.5    20.0    10.0    20.0 c"},
      {0, 20, 10, 0, "5.5    20.0    10.0    11.0    10.0     0.0 c"},
      {10, 0, 0, 20, "4.5     0.0     0.0     9.0     0.0    20.0 c"},
      {10, 20, 0, 0, "10.0     9.0     5.5     0.0     0.0     0.0 c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PdfDocumentFilter::QuarterEllipse(c.x0, c.y0, c.x3, c.y3, 10, 20), c.line);
}

// The image lines of the page: the cm line, the dictionary, the decoded samples.
struct InlineImage {
  // The whole first line, with its leading "q". An image fills the unit square, so this matrix
  // holds its width, height, left and bottom in points.
  std::string cm;
  // From "BI" up to the line before "ID", so entry 1 is the width and entry 2 the height.
  Lines dictionary;
  // Three bytes a pixel, after both filters are undone.
  std::vector<std::uint8_t> samples;
};

// A decoder of the test's own, so that the writer's encoder is not checked against its own
// counterpart. Five digits in base 85 make four bytes, the highest first.
std::vector<std::uint8_t> decode_ascii85(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::uint32_t group = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '~') break;
    if (c == '\r' || c == '\n') continue;
    // "z" is short for a whole group of four zero bytes and stands only between groups, so the
    // digits collected so far need no care.
    if (c == 'z') {
      out.insert(out.end(), 4, 0);
      continue;
    }
    group = group * 85 + static_cast<std::uint32_t>(c - '!');
    if (++count == 5) {
      for (int k = 3; k >= 0; --k) out.push_back(static_cast<std::uint8_t>(group >> (8 * k)));
      group = 0;
      count = 0;
    }
  }
  if (count > 0) {
    // A last group of n digits holds n - 1 bytes. Padding with the highest digit, 84, makes up for
    // the low digits that were cut off: "!!" becomes 614124, whose top byte is the one zero byte
    // encoded.
    for (int k = count; k < 5; ++k) group = group * 85 + 84;
    for (int k = 3; k > 4 - count; --k) out.push_back(static_cast<std::uint8_t>(group >> (8 * k)));
  }
  return out;
}

InlineImage first_image(const std::string& pdf) {
  const std::string content = stream_of_object(pdf, 5);
  InlineImage image;
  const auto q = content.find("q ");
  const auto id = content.find("\r\nID\r\n", q);
  const auto ei = content.find("\r\nEI\r\nQ\r\n", id);
  const Lines head = split_lines(content.substr(q, id - q));
  image.cm = head.front();
  image.dictionary.assign(head.begin() + 1, head.end());
  // The 6 skips "\r\nID\r\n", so the data starts at its first digit.
  const std::string data = content.substr(id + 6, ei - id - 6);
  std::vector<std::uint8_t> decoded = decode_ascii85(data);
  // The dictionary says whether LZW lies under the ASCII85 text, so one reader serves both
  // compression settings.
  const bool lzw = std::find(image.dictionary.begin(), image.dictionary.end(),
                             "/Filter [/ASCII85Decode /LZWDecode]") != image.dictionary.end();
  if (lzw)
    LZWDecode(decoded, image.samples);
  else
    image.samples = decoded;
  return image;
}

// Red grows to the right, green downwards, and blue changes in squares of four pixels, so a
// shifted, mirrored or channel-swapped picture gives other samples. The values fit a byte: x stays
// below w, so x * 255 / w stays below 255.
platform::RgbBitmap pattern(int w, int h) {
  platform::RgbBitmap bitmap(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bitmap.set_pixel(x, y, {static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h),
                              static_cast<std::uint8_t>((x / 4 + y / 4) % 2 == 0 ? 0 : 200)});
    }
  }
  return bitmap;
}

TEST_F(PdfGraphics, PictureWithoutImageIsWhiteBoxOfControlSize) {
  const Graphic control = graphic(GraphicKind::Image, 12, 8);
  writer->AcceptGraphic(40, 40, control);
  const std::string pdf = finish();
  const InlineImage image = first_image(pdf);
  // 8.99 x 5.99 points at 29.99; the bottom edge (40 + 8) x 0.75 = 35.99 below the top.
  EXPECT_EQ(image.cm, "q 8 0 0 5 29 755 cm");
  EXPECT_EQ(image.dictionary,
            (Lines{"BI", "/Width 12", "/Height 8", "/BitsPerComponent 8", "/ColorSpace /DeviceRGB",
                   "/Filter [/ASCII85Decode /LZWDecode]"}));
  EXPECT_EQ(image.samples, std::vector<std::uint8_t>(12 * 8 * 3, 255));
  EXPECT_EQ(test::qpdf_problems(pdf), "");
}

TEST_F(PdfGraphics, PictureCases) {
  struct Case {
    const char* name;
    bool stretch;
    int tag;
    int picture_w, picture_h;
    std::string cm;
    int pixels_w, pixels_h;
  };
  // Control 24 x 16 px at (40, 40).
  const Case cases[] = {
      {"clipped logo", false, 0, 40, 10, "q 17 0 0 11 29 749 cm", 24, 16},
      {"stretched", true, 0, 6, 4, "q 17 0 0 11 29 749 cm", 24, 16},
      {"own size, scaled by the viewer", true, 999, 6, 4, "q 17 0 0 11 29 749 cm", 6, 4},
      {"own size without stretch", false, 999, 8, 8, "q 17 0 0 11 29 749 cm", 8, 8},
      {"printer factor 1", false, 12345, 30, 30, "q 17 0 0 11 29 749 cm", 24, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case, so that first_image() finds this case's picture.
    SetUp();
    Graphic control = graphic(GraphicKind::Image, 24, 16);
    control.stretch = c.stretch;
    control.tag = c.tag;
    const platform::RgbBitmap picture = pattern(c.picture_w, c.picture_h);
    control.picture = std::make_shared<platform::RgbBitmap>(picture);
    writer->AcceptGraphic(40, 40, control);
    const InlineImage image = first_image(finish());
    EXPECT_EQ(image.cm, c.cm);
    EXPECT_EQ(image.dictionary[1], "/Width " + std::to_string(c.pixels_w));
    EXPECT_EQ(image.dictionary[2], "/Height " + std::to_string(c.pixels_h));
    ASSERT_EQ(image.samples.size(), static_cast<std::size_t>(c.pixels_w * c.pixels_h * 3));
    // The expected samples come from the bitmap's own drawing calls, so the test settles which
    // call and which size each case needs, not the arithmetic of scaling.
    platform::RgbBitmap expected(c.pixels_w, c.pixels_h);
    if (c.stretch && c.tag != 999)
      expected.stretch_draw(picture);
    else
      expected.draw(picture);
    EXPECT_EQ(image.samples, std::vector<std::uint8_t>(expected.data().begin(), expected.data().end()));
  }
}

TEST_F(PdfGraphics, CompressionOffWritesPlainAscii85) {
  writer->SetCompressionOn(false);
  Graphic control = graphic(GraphicKind::Image, 4, 1);
  // Four black pixels are 12 zero bytes, three groups of four, hence "zzz" before the end mark.
  control.picture = std::make_shared<platform::RgbBitmap>(4, 1, platform::kBlack);
  writer->AcceptGraphic(0, 0, control);
  const std::string content = stream_of_object(finish(), 5);
  EXPECT_NE(content.find("/Filter [/ASCII85Decode]\r\nID\r\nzzz~>\r\nEI\r\n"), std::string::npos);
}

// A zero or negative side leaves no pixels, and the writer must then leave out the whole image
// block, not write an empty one.
TEST_F(PdfGraphics, NothingForEmptyBitmaps) {
  writer->AcceptGraphic(0, 0, graphic(GraphicKind::Image, 0, 30));
  writer->AcceptGraphic(0, 0, graphic(GraphicKind::Image, 30, 0));
  writer->AcceptGraphic(0, 0, graphic(GraphicKind::Image, -4, 30));
  EXPECT_TRUE(graphics_lines(finish()).empty());
}

TEST_F(PdfGraphics, RenderedImageEqualsBitmap) {
  if (!test::have_tool("pdftoppm")) GTEST_SKIP();
  for (const bool compressed : {true, false}) {
    SCOPED_TRACE(compressed);
    SetUp();
    writer->SetCompressionOn(compressed);
    Graphic control = graphic(GraphicKind::Image, 48, 32);
    const platform::RgbBitmap picture = pattern(48, 32);
    control.picture = std::make_shared<platform::RgbBitmap>(picture);
    writer->AcceptGraphic(40, 40, control);
    const std::string pdf = finish();
    ASSERT_EQ(test::qpdf_problems(pdf), "");
    // Where the writer put the picture: whole points, truncated.
    int width_pt = 0, height_pt = 0, left_pt = 0, bottom_pt = 0;
    // All four numbers must be read, as the crop and the sample positions below are worked out
    // from them.
    ASSERT_EQ(std::sscanf(first_image(pdf).cm.c_str(), "q %d 0 0 %d %d %d cm", &width_pt, &height_pt, &left_pt,
                          &bottom_pt),
              4);
    // At 768 dpi a sample is at least 7 pixels square: the reader replicates
    // samples at four times their size or more (it smooths smaller scales), so
    // the pixel at each sample's centre must equal the sample exactly.
    constexpr double kScale = 768.0 / 72.0;
    const int page_top_pt = 791;  // the MediaBox height
    // PDF measures from the bottom of the page and the raster from its top, so the picture's upper
    // edge is the page height less bottom and height.
    const int x0 = static_cast<int>(left_pt * kScale), y0 = static_cast<int>((page_top_pt - bottom_pt - height_pt) * kScale);
    // Two spare pixels cover what truncation takes off the origin and the size, so the last
    // sample's centre stays inside the crop.
    const int w = static_cast<int>(width_pt * kScale) + 2, h = static_cast<int>(height_pt * kScale) + 2;
    test::TempDir dir;
    const std::string path = dir.write("image.pdf", pdf);
    const auto result = test::run_command({"pdftoppm", "-r", "768", "-x", std::to_string(x0), "-y", std::to_string(y0),
                                           "-W", std::to_string(w), "-H", std::to_string(h), path});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ASSERT_EQ(result.out.substr(0, header.size()), header);
    const std::string pixels = result.out.substr(header.size());
    // The indexing below is unchecked, so a short raster must stop the test here.
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3u);
    int differing = 0;
    for (int j = 0; j < 32; ++j) {
      for (int i = 0; i < 48; ++i) {
        // The centre is found on the full page and the crop's origin taken off after truncation.
        // For i = 0, left 29 and width 35: 309.33 + 3.89 = 313.22, so 313 - 309 = 4.
        const int x = static_cast<int>(left_pt * kScale + (i + 0.5) * width_pt * kScale / 48) - x0;
        const int y = static_cast<int>((page_top_pt - bottom_pt - height_pt) * kScale + (j + 0.5) * height_pt * kScale / 32) - y0;
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
        const platform::RgbColor rendered{static_cast<std::uint8_t>(pixels[at]),
                                          static_cast<std::uint8_t>(pixels[at + 1]),
                                          static_cast<std::uint8_t>(pixels[at + 2])};
        // Counting gives one failure with the extent of the damage instead of up to 1536 messages.
        differing += rendered == picture.pixel(i, j) ? 0 : 1;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

// The Base64 output is the Base64 text of the very bytes the writer writes
// otherwise, with one picture on every page after texts of every length
// modulo 3 (its encoded text then starts at each place of a group of three).
TEST(PdfBase64Output, IsTheTextOfTheBytesAtEveryAlignment) {
  const test::TestReport report;
  const auto picture = std::make_shared<platform::RgbBitmap>(pattern(160, 90));
  // Builds the same document twice, with only the output mode changed, so any difference comes
  // from the Base64 path.
  auto write = [&](bool base64) {
    auto writer = test::started_writer(report);
    writer->set_base64_output(base64);
    // Page n carries a text of n characters, from none to six, which shifts where the picture's
    // data starts.
    for (int page = 0; page < 7; ++page) {
      writer->NewPage();
      writer->TextOut(100, 100, device::ReportFont{}, device::kWhite, device::Alignment::taLeftJustify,
                      std::u16string(static_cast<std::size_t>(page), u'x'));
      Graphic control = graphic(GraphicKind::Image, 160, 90);
      control.picture = picture;
      writer->AcceptGraphic(40, 200, control);
    }
    writer->Finish();
    return writer;
  };
  const std::string pdf = test::written(*write(false));
  // Makes sure the picture is large: 160 x 90 x 3 = 43200 bytes of samples.
  ASSERT_GT(first_image(pdf).samples.size(), 40000u);
  const auto writer = write(true);
  // Either no stream or an empty one will do.
  EXPECT_FALSE(writer->Stream() && !writer->Stream()->bytes.empty()) << "the stream gets no bytes";
  codec::Base64Text text = writer->take_base64_text();
  ASSERT_TRUE(text.text);
  const std::string base64(text.text.data(), text.length);
  // The terminator lies just past the counted length, so the text also serves as a C string.
  EXPECT_EQ(text.text.data()[text.length], '\0');
  // OpenSSL encodes the plain bytes on its own; -A keeps its output on one line, as the writer's
  // text has no line breaks.
  EXPECT_EQ(base64, test::openssl({"base64", "-A"}, pdf));
}

}  // namespace
}  // namespace nimbra::pdf
