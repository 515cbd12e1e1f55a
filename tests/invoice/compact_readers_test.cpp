// The compact example invoice as other readers see it: qpdf, poppler, mupdf,
// Ghostscript and pdf.js open it without a warning; pdf.js and Ghostscript
// find poppler's words; the seal pdf.js copies out verifies; and mupdf draws
// both profiles alike outside the rich-text blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "compact_example.h"

namespace nimbra::test {
namespace {

const std::string kPdfJs = NIMBRA_SOURCE_DIR "/tests/pdfjs/";

// Why pdf.js cannot run here, or nothing.
std::string pdfjs_missing() {
  if (!have_tool("node")) return "Node.js is not installed";
  if (!std::filesystem::exists(kPdfJs + "node_modules/pdfjs-dist/package.json"))
    return "pdfjs-dist is not installed in tests/pdfjs (scripts/install-deps.sh --test)";
  return {};
}

// What tests/pdfjs/extract.mjs prints of a file: its warnings, and each
// page's text items, an item that ends its line followed by "\n".
struct PdfJsText {
  std::vector<std::string> warnings;
  std::vector<std::vector<std::string>> pages;
};

PdfJsText pdfjs_text(const std::string& pdf) {
  const CommandResult result = run_command({"node", kPdfJs + "extract.mjs", pdf});
  PdfJsText text;
  if (result.exit_status != 0) text.warnings.push_back("exit " + std::to_string(result.exit_status) + ": " + result.err);
  for (const std::string& line : split_lines_lf(result.out)) {
    if (line.rfind("W ", 0) == 0) text.warnings.push_back(line.substr(2));
    if (line.rfind("P ", 0) == 0) text.pages.emplace_back();
    if (line.rfind("I ", 0) == 0 && !text.pages.empty()) text.pages.back().push_back(line.substr(2));
    if (line == "E" && !text.pages.empty() && !text.pages.back().empty()) text.pages.back().back() += "\n";
  }
  return text;
}

// Ghostscript's text of the file (txtwrite) and what it said besides its
// banner and page count: a font it could not load, a damaged stream.
struct GhostscriptText {
  std::string text;
  std::vector<std::string> warnings;
};

GhostscriptText ghostscript_text(const TempDir& dir, const std::string& pdf) {
  const std::string out = dir.file("gs.txt");
  const CommandResult result =
      run_command({"gs", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=" + out, pdf});
  GhostscriptText text;
  if (result.exit_status != 0) text.warnings.push_back("exit " + std::to_string(result.exit_status));
  const std::regex banner(
      "^(GPL Ghostscript .*|Copyright \\(C\\) .*|This software is supplied .*|see the file COPYING .*|"
      "Processing pages \\d+ through \\d+\\.|Page \\d+)$");
  for (const std::string& line : split_lines_lf(result.out))
    if (!line.empty() && !std::regex_match(line, banner)) text.warnings.push_back(line);
  for (const std::string& line : split_lines_lf(result.err))
    if (!line.empty()) text.warnings.push_back(line);
  if (std::filesystem::exists(out)) text.text = read_file(out);
  return text;
}

// The lines a tool wrote to stderr, less one that this machine's mupdf gives
// for every file (it was built without colour management).
std::vector<std::string> stderr_lines(const CommandResult& result) {
  std::vector<std::string> lines;
  if (result.exit_status != 0) lines.push_back("exit " + std::to_string(result.exit_status));
  for (const std::string& line : split_lines_lf(result.err))
    if (!line.empty() && line != "warning: ICC support is not available") lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

std::map<std::string, int> words(const std::string& text) {
  std::map<std::string, int> counted;
  std::istringstream in(text);
  for (std::string word; in >> word;) ++counted[word];
  return counted;
}

// How each reader reads a file: the tool it needs, and its warnings.
struct Reader {
  const char* name;
  const char* tool;
  std::function<std::vector<std::string>(const TempDir&, const std::string&)> warnings;
};

const Reader kReaders[] = {
    {"qpdf", "qpdf",
     [](const TempDir&, const std::string& pdf) {
       const std::string problems = qpdf_problems(read_file(pdf));
       return problems.empty() ? std::vector<std::string>{} : std::vector<std::string>{problems};
     }},
    {"poppler", "pdftoppm",
     [](const TempDir& dir, const std::string& pdf) {
       std::vector<std::string> all = stderr_lines(run_command({"pdftotext", pdf, dir.file("poppler.txt")}));
       // Drawing loads the font programs, which text extraction does not.
       for (const std::string& line : stderr_lines(run_command({"pdftoppm", "-r", "36", "-gray", pdf, dir.file("p")})))
         all.push_back(line);
       return all;
     }},
    {"mupdf", "mutool",
     [](const TempDir& dir, const std::string& pdf) {
       std::vector<std::string> all =
           stderr_lines(run_command({"mutool", "draw", "-q", "-F", "txt", "-o", dir.file("mupdf.txt"), pdf}));
       for (const std::string& line :
            stderr_lines(run_command({"mutool", "draw", "-q", "-r", "36", "-o", dir.file("m%d.png"), pdf})))
         all.push_back(line);
       return all;
     }},
    {"ghostscript", "gs", [](const TempDir& dir, const std::string& pdf) { return ghostscript_text(dir, pdf).warnings; }},
    {"pdfjs", "node", [](const TempDir&, const std::string& pdf) { return pdfjs_text(pdf).warnings; }},
};

void PrintTo(const Reader& reader, std::ostream* out) { *out << reader.name; }

class CompactReaders : public ::testing::TestWithParam<Reader> {};

// A copy of the PDF whose first embedded font program is damaged: every
// reader that draws the text must complain of it, so that its silence on the
// sound file means something.
std::string damaged_font_copy(const TempDir& dir, const std::string& pdf) {
  std::string bytes = read_file(pdf);
  const auto program = bytes.find("/Subtype /OpenType /Filter /FlateDecode >>\r\nstream\r\n");
  if (program == std::string::npos) throw std::runtime_error("no OpenType font program in the compact PDF");
  const auto data = bytes.find("stream\r\n", program) + 8;
  bytes.replace(data + 20, 40, std::string(40, 'x'));
  return dir.write("damaged.pdf", bytes);
}

TEST_P(CompactReaders, OpenTheCompactPdfWithoutAWarning) {
  const Reader& reader = GetParam();
  if (!have_tool(reader.tool)) GTEST_SKIP() << reader.tool << " is not installed";
  if (std::string(reader.name) == "pdfjs" && !pdfjs_missing().empty()) GTEST_SKIP() << pdfjs_missing();
  TempDir dir;
  const std::string pdf = make_invoice(dir, "compact.pdf", "compact");
  EXPECT_EQ(joined(reader.warnings(dir, pdf)), "");
  // qpdf checks the file's structure, not its font programs.
  if (std::string(reader.name) != "qpdf") {
    EXPECT_NE(joined(reader.warnings(dir, damaged_font_copy(dir, pdf))), "") << "no warning on a damaged font";
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, CompactReaders, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<Reader>& param) { return std::string(param.param.name); });

TEST(CompactReadersText, PdfJsAndGhostscriptFindPopplersWords) {
  if (!have_tool("pdftotext") || !have_tool("gs")) GTEST_SKIP() << "poppler's pdftotext and Ghostscript are needed";
  if (!pdfjs_missing().empty()) GTEST_SKIP() << pdfjs_missing();
  TempDir dir;
  const std::string pdf = make_invoice(dir, "compact.pdf", "compact");
  const std::map<std::string, int> poppler = words(run_command({"pdftotext", pdf, "-"}).out);
  ASSERT_GT(poppler.size(), 200u);
  const std::map<std::string, int> ghostscript = words(ghostscript_text(dir, pdf).text);
  // Each item is one line of text: its words never run into the next item's.
  std::map<std::string, int> pdfjs;
  for (const auto& page : pdfjs_text(pdf).pages)
    for (const std::string& item : page)
      for (const auto& [word, count] : words(item)) pdfjs[word] += count;
  // Accented words among them.
  for (const char* word : {"Crédito", "Papelería", "Bajío", "Cuaderno", "$1,500.00"})
    EXPECT_GE(poppler.count(word), 1u) << word;
  EXPECT_EQ(ghostscript, poppler);
  EXPECT_EQ(pdfjs, poppler);
}

// Whether `text` is in `copied`, whose line breaks each stand for nothing or
// for one of the text's spaces.
bool comes_out_whole(const std::string& copied, const std::string& text) {
  for (auto start = copied.find(text.substr(0, 20)); start != std::string::npos;
       start = copied.find(text.substr(0, 20), start + 1)) {
    std::size_t i = start, j = 0;
    while (i < copied.size() && j < text.size()) {
      if (copied[i] == text[j]) {
        ++i, ++j;
      } else if (copied[i] == '\n') {
        ++i;
        if (text[j] == ' ') ++j;
      } else {
        break;
      }
    }
    if (j == text.size()) return true;
  }
  return false;
}

TEST(CompactReadersText, PdfJsCopiesTheSealAndTheOriginalStringWhole) {
  if (!pdfjs_missing().empty()) GTEST_SKIP() << pdfjs_missing();
  TempDir dir;
  const PdfJsText text = pdfjs_text(make_invoice(dir, "compact.pdf", "compact"));
  ASSERT_EQ(text.pages.size(), 2u);
  const std::string seal = header_seal();
  for (std::size_t page = 0; page < text.pages.size(); ++page) {
    std::string all;
    for (const std::string& item : text.pages[page]) all += item;
    // The line breaks of the blocks removed, as a reader's copy gives them.
    const std::string copied = without(all, "\n");
    const auto at = copied.find(seal.substr(0, 40));
    ASSERT_NE(at, std::string::npos) << "page " << page + 1;
    EXPECT_EQ(seal_problem(copied.substr(at, seal.size())), "") << "page " << page + 1;
    // pdf.js ends a line at the space where the original string wraps.
    EXPECT_TRUE(comes_out_whole(all, cadena())) << "page " << page + 1 << ":\n" << all;
  }
}

// A grey raster (mutool's PGM) of one page.
struct Raster {
  int width = 0, height = 0;
  std::string samples;
};

Raster draw_page(const TempDir& dir, const std::string& pdf, int page, const std::string& name) {
  const std::string out = dir.file(name);
  const CommandResult drawn =
      run_command({"mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o", out, pdf, std::to_string(page)});
  if (drawn.exit_status != 0) throw std::runtime_error("mutool draw failed: " + drawn.err);
  const std::string bytes = read_file(out);
  std::istringstream in(bytes);
  std::string magic;
  int maximum = 0;
  Raster raster;
  in >> magic >> raster.width >> raster.height >> maximum;
  in.get();
  if (magic != "P5" || maximum != 255) throw std::runtime_error("not an 8-bit PGM: " + out);
  raster.samples = bytes.substr(static_cast<std::size_t>(in.tellg()));
  if (raster.samples.size() != static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height))
    throw std::runtime_error("a short PGM: " + out);
  return raster;
}

// The boxes (x, y, width, height in points, y up) of the pictures that
// classic draws inline on a page and compact does not draw as pictures:
// the rich-text blocks. The logo is a picture in both.
struct Box {
  double x, y, width, height;
};

std::vector<Box> rich_text_boxes(const std::string& classic, const std::string& compact_qdf) {
  const std::regex inline_image("q ([\\d.]+) 0 0 ([\\d.]+) ([\\d.]+) ([\\d.]+) cm\r\nBI\r\n");
  std::vector<Box> boxes;
  const auto first_page_end = classic.find("endstream");
  for (auto it = std::sregex_iterator(classic.begin(), classic.begin() + static_cast<std::ptrdiff_t>(first_page_end),
                                      inline_image);
       it != std::sregex_iterator(); ++it) {
    const std::string matrix = (*it)[1].str() + " 0 0 " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str();
    if (compact_qdf.find("q " + matrix + " cm\n/Im") != std::string::npos) continue;
    boxes.push_back({std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[1]), std::stod((*it)[2])});
  }
  return boxes;
}

// mupdf draws a font that a PDF names but does not embed with the same URW
// outlines that nimbra measures with and compact embeds, so the two
// profiles' pages come out alike pixel for pixel but for anti-aliasing:
// outside the rich-text blocks (and 4 points around them: compact's lines,
// broken by measured pixel widths and shown with the fonts' widths, may
// overhang the box that classic's picture was cut to by a few points) no sample
// differs by more than an eighth of the grey range. A word or rule moved by a
// point, or missing, changes hundreds.
TEST(CompactRendering, BothProfilesDrawAlikeOutsideTheRichTextBlocks) {
  if (!have_tool("mutool") || !have_tool("qpdf")) GTEST_SKIP() << "mupdf's mutool and qpdf are needed";
  TempDir dir;
  const std::string classic = make_invoice(dir, "classic.pdf", "classic");
  const std::string compact = make_invoice(dir, "compact.pdf", "compact");
  ASSERT_EQ(run_command({"qpdf", "--qdf", "--object-streams=disable", compact, dir.file("qdf.pdf")}).exit_status, 0);
  const std::vector<Box> boxes = rich_text_boxes(read_file(classic), read_file(dir.file("qdf.pdf")));
  ASSERT_EQ(boxes.size(), 2u) << "the seal's and the original string's blocks";
  constexpr double kMargin = 4;
  constexpr int kTolerance = 32;
  for (const int page : {1, 2}) {
    const Raster a = draw_page(dir, classic, page, "classic.pgm");
    const Raster b = draw_page(dir, compact, page, "compact.pgm");
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int compared = 0, different = 0;
    std::string first;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        // The sample's centre in points (72 dpi), y up.
        const double px = x + 0.5, py = a.height - (y + 0.5);
        const bool in_block = std::any_of(boxes.begin(), boxes.end(), [&](const Box& box) {
          return px >= box.x - kMargin && px <= box.x + box.width + kMargin && py >= box.y - kMargin &&
                 py <= box.y + box.height + kMargin;
        });
        if (in_block) continue;
        ++compared;
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) + static_cast<std::size_t>(x);
        if (std::abs(static_cast<unsigned char>(a.samples[i]) - static_cast<unsigned char>(b.samples[i])) > kTolerance) {
          if (different++ == 0) first = std::to_string(x) + "," + std::to_string(y);
        }
      }
    }
    EXPECT_GT(compared, a.width * a.height * 3 / 4);
    EXPECT_EQ(different, 0) << "page " << page << ", first at pixel " << first;
  }
}

}  // namespace
}  // namespace nimbra::test
