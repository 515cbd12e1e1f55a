// The rich-text glyph cache: a cached rendering is byte for byte the uncached
// one, at every size and multiple, cold and warm, and from many threads.
#include "report/rich_text_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace nimbra::report {
namespace {

device::ReportFont font_of(double size, platform::RgbColor color = platform::kBlack) {
  device::ReportFont font;
  font.name = "Segoe UI";
  font.size = size;
  font.color = color;
  return font;
}

// The 342 characters and the closing == make 344, the Base64 length of 256 bytes. As 37 is odd,
// the index passes through all 64 letters before it repeats: i = 0 gives 11 (L), i = 1 gives 48
// (w). The text is the same on each run and has no space to wrap at.
std::u16string seal_2048() {
  std::u16string seal;
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < 342; ++i) seal += static_cast<char16_t>(alphabet[(i * 37 + 11) % 64]);
  return seal + u"==";
}

// One rendering job: the arguments of both render functions, plus a name for failure messages.
// Width and height are given before the scale multiplies them.
struct Case {
  const char* name;
  std::u16string text;
  device::ReportFont font;
  int width, height, scale;
  platform::RgbColor background;
};

std::vector<Case> cases() {
  const std::u16string seal = seal_2048();
  std::u16string long_text;
  for (int i = 0; i < 60; ++i) long_text += u"||1.1|ABCD|2010-05-03T10:15:00|México Ñandú ";
  return {
      {"short seal, own size", u"QUJDRA==", font_of(8), 767, 30, 1, platform::kWhite},
      {"short seal at scale 3", u"QUJDRA==", font_of(8), 767, 30, 3, platform::kWhite},
      {"2048-bit seal, set smaller", seal, font_of(8), 767, 30, 1, platform::kWhite},
      {"2048-bit seal at scale 4", seal, font_of(8), 767, 30, 4, platform::kWhite},
      {"cut with the mark", long_text, font_of(8), 300, 20, 1, platform::kWhite},
      {"accents, coloured ink on grey", u"Sello Digital\r\nCadena: Ñ é ü …", font_of(10, {200, 30, 90}),
       400, 60, 2, {230, 230, 230}},
      {"a glyph past the right and bottom edges", u"WWWWgjpqy", font_of(12), 40, 8, 1, platform::kWhite},
      {"odd size 7.5 pt", u"0123456789 abcdefghij", font_of(7.5), 120, 40, 2, platform::kWhite},
  };
}

platform::RgbBitmap cached(const Case& c, const platform::FontProvider& fonts) {
  return render_rich_text(c.text, c.font, c.width, c.height, c.scale, c.background, fonts);
}

// Passes the same arguments in the same order as cached(), so that a difference between the two
// bitmaps can come only from the path taken.
platform::RgbBitmap uncached(const Case& c, const platform::FontProvider& fonts) {
  return render_rich_text_uncached(c.text, c.font, c.width, c.height, c.scale, c.background, fonts);
}

// The sizes are asserted first because std::equal is given no end for the wanted bytes and would
// read past them if that bitmap were smaller. A failed ASSERT leaves only this helper; the calling
// loop goes on to its next case.
void expect_same(const platform::RgbBitmap& got, const platform::RgbBitmap& want) {
  ASSERT_EQ(got.width(), want.width());
  ASSERT_EQ(got.height(), want.height());
  EXPECT_TRUE(std::equal(got.data().begin(), got.data().end(), want.data().begin()));
}

TEST(RichTextCache, RendersTheBytesOfTheUncachedPathColdAndWarm) {
  const platform::FontProvider fonts("Nimbus Sans");  // its own faces: a cold cache
  // The second pass repeats the same cases with the same provider, so it meets whatever the first
  // one left in the cache.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(c.name) + (pass == 0 ? " (cold)" : " (warm)"));
      const platform::RgbBitmap want = uncached(c, fonts);
      expect_same(cached(c, fonts), want);
      // Some ink reached the bitmap: the comparison is not of two blanks.
      const platform::RgbBitmap blank(want.width(), want.height(), c.background);
      // The blank has the size and background of the wanted bitmap, so equality here would mean
      // that nothing was drawn.
      EXPECT_FALSE(std::equal(want.data().begin(), want.data().end(), blank.data().begin()));
    }
  }
}

TEST(RichTextThreads, ManyThreadsRenderingAtOnceGetTheUncachedBitmaps) {
  const platform::FontProvider fonts("Nimbus Sans");
  const std::vector<Case> all = cases();
  std::vector<platform::RgbBitmap> want;
  {
    // The wanted bitmaps come from a provider of their own, so that `fonts` is first used by the
    // threads and its cache is still cold when they start.
    const platform::FontProvider reference("Nimbus Sans");
    for (const Case& c : all) want.push_back(uncached(c, reference));
  }
  constexpr std::size_t kThreads = 8;
  // Sized before any thread starts: each thread appends only to its own got[t], and the outer
  // vector doesn't move, so the results need no lock.
  std::vector<std::vector<platform::RgbBitmap>> got(kThreads);
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while threads run. With eight cases and
  // eight threads, each thread starts on a different case: thread 3 renders case 3 first, reaches
  // case 0 at i = 5 and goes round twice, 16 bitmaps in all.
  for (std::size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread in its own order, so that first renderings of a size race.
      for (std::size_t i = 0; i < all.size() * 2; ++i)
        got[t].push_back(cached(all[(i + t) % all.size()], fonts));
    });
  // Joining first makes the results complete before they are read, and leaves the comparisons to
  // the main thread.
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < kThreads; ++t)
    for (std::size_t i = 0; i < got[t].size(); ++i) {
      // The same (i + t) % size as in the thread finds the case that result i was rendered from.
      SCOPED_TRACE(std::string(all[(i + t) % all.size()].name) + ", thread " +
                   std::to_string(t));
      expect_same(got[t][i], want[(i + t) % all.size()]);
    }
}

}  // namespace
}  // namespace nimbra::report
