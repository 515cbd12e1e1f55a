// The metafile rasteriser on its own: which pixels a polygon fill covers
// under each fill mode (self-overlapping and multi-ring shapes), the
// pixel-centre rule on edges, and shapes that must draw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "picture/metafile_rasteriser.h"

namespace nimbra::test {
namespace {

using picture::metafile::Canvas;
using picture::metafile::FillMode;
using picture::metafile::Point;
using picture::metafile::Ring;
using platform::RgbBitmap;
using platform::RgbColor;

constexpr RgbColor kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

RgbBitmap filled(const std::vector<Ring>& rings, FillMode mode, int width = 100, int height = 100) {
  RgbBitmap bitmap(width, height);
  Canvas canvas(bitmap, width, height);
  canvas.fill(rings, kRed, mode);
  return bitmap;
}

// The bitmap as rows of '#' (red) and '.' (white), '?' for anything else.
std::string picture_of(const RgbBitmap& bitmap) {
  std::string rows;
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      const RgbColor c = bitmap.pixel(x, y);
      rows += c == kRed ? '#' : c == kWhite ? '.' : c == kBlue ? 'b' : '?';
    }
    rows += '\n';
  }
  return rows;
}

Ring square(double left, double top, double right, double bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}
Ring reversed(Ring ring) { return {ring.rbegin(), ring.rend()}; }

// Five-pointed star of radius 45 about (50, 50), its corners taken every
// second one, so the edges cross and the central pentagon is wound twice.
Ring star() {
  Ring ring;
  for (int k = 0; k < 5; ++k) {
    const double angle = (-90 + 144 * k) * 3.14159265358979323846 / 180;
    ring.push_back({50 + 45 * std::cos(angle), 50 + 45 * std::sin(angle)});
  }
  return ring;
}

struct Probe {
  int x, y;
  bool alternate, winding;  // filled under each mode
};

TEST(MetafileRasteriser, FillModesOfOverlappingShapes) {
  const Ring outer = square(10, 10, 90, 90), hole = square(35, 35, 65, 65);
  const struct {
    const char* shape;
    std::vector<Ring> rings;
    std::vector<Probe> probes;
  } cases[] = {
      // Centre pentagon (winding number 2), an arm's tip, outside between arms.
      {"star", {star()}, {{50, 50, false, true}, {45, 52, false, true}, {50, 15, true, true}, {84, 36, true, true},
                          {50, 85, false, false}, {5, 5, false, false}}},
      // The same square traced twice, as two rings and as one ring.
      {"square twice", {outer, outer}, {{50, 50, false, true}, {12, 88, false, true}, {95, 50, false, false}}},
      {"square traced twice in one ring",
       {Ring{{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}, {90, 10}, {90, 90}, {10, 90}}},
       {{50, 50, false, true}, {95, 50, false, false}}},
      // A hole wound the other way is a hole under both modes...
      {"reversed hole", {outer, reversed(hole)}, {{50, 50, false, false}, {20, 50, true, true}, {50, 80, true, true}}},
      // ...one wound the same way is filled under winding.
      {"same-way hole", {outer, hole}, {{50, 50, false, true}, {20, 50, true, true}, {95, 95, false, false}}},
      // Figure eight: two lobes of opposite winding, filled under both.
      {"figure eight", {Ring{{10, 10}, {90, 90}, {90, 10}, {10, 90}}},
       {{20, 50, true, true}, {80, 50, true, true}, {50, 20, false, false}, {50, 80, false, false}}},
  };
  for (const auto& c : cases) {
    for (const FillMode mode : {FillMode::alternate, FillMode::winding}) {
      const RgbBitmap bitmap = filled(c.rings, mode);
      const char* mode_name = mode == FillMode::winding ? "winding" : "alternate";
      for (const Probe& p : c.probes) {
        const bool expected = mode == FillMode::winding ? p.winding : p.alternate;
        EXPECT_EQ(bitmap.pixel(p.x, p.y), expected ? kRed : kWhite)
            << c.shape << ", " << mode_name << ", pixel " << p.x << "," << p.y;
      }
    }
  }
}

// A pixel is filled when its centre (x + 0.5, y + 0.5) is inside; a centre
// on a top or left edge counts as inside, on a bottom or right edge outside.
// Each case under both fill modes.
TEST(MetafileRasteriser, PixelCentresOnEdges) {
  const struct {
    const char* shape;
    Ring ring;
    const char* pixels;
  } cases[] = {
      {"whole pixels", square(1, 1, 4, 3),
       "......\n"
       ".###..\n"
       ".###..\n"
       "......\n"},
      {"edges through pixel centres", square(1.5, 0.5, 4.5, 2.5),
       ".###..\n"
       ".###..\n"
       "......\n"
       "......\n"},
      {"edges just past the centres", square(1.51, 0.51, 4.51, 2.51),
       "......\n"
       "..###.\n"
       "..###.\n"
       "......\n"},
      {"triangle", Ring{{0, 0}, {6, 0}, {0, 4}},
       "#####.\n"
       "####..\n"
       "##....\n"
       "#.....\n"},
      // A corner at a centre's height meets that row once, not twice.
      {"corner on a centre's row", Ring{{2, 0}, {6, 0}, {6, 4}, {2, 4}, {0, 1.5}},
       ".#####\n"
       "######\n"
       ".#####\n"
       "..####\n"},
      {"beyond the bitmap", square(-100, 2, 1e6, 1e6),
       "......\n"
       "......\n"
       "######\n"
       "######\n"},
  };
  for (const auto& c : cases)
    for (const FillMode mode : {FillMode::alternate, FillMode::winding})
      EXPECT_EQ(picture_of(filled({c.ring}, mode, 6, 4)), c.pixels) << c.shape;
}

// Two shapes that share an edge through pixel centres meet without a gap and
// without both painting the pixels on it: drawn second, the left square
// leaves the column on the shared edge to the right one.
TEST(MetafileRasteriser, SharedEdgeIsPaintedOnce) {
  RgbBitmap bitmap(6, 2);
  Canvas canvas(bitmap, 6, 2);
  canvas.fill({square(2.5, 0, 6, 2)}, kBlue, FillMode::alternate);
  canvas.fill({square(0, 0, 2.5, 2)}, kRed, FillMode::alternate);
  EXPECT_EQ(picture_of(bitmap), "##bbbb\n##bbbb\n");
}

TEST(MetafileRasteriser, DegenerateShapesDrawNothing) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* shape;
    std::vector<Ring> rings;
  } cases[] = {
      {"no rings", {}},
      {"an empty ring", {Ring{}}},
      {"one point", {Ring{{5, 5}}}},
      {"a horizontal line", {Ring{{1, 5.5}, {9, 5.5}}}},
      {"a slanted line", {Ring{{1, 1}, {9, 9}}}},
      {"three points on a line", {Ring{{1, 1}, {5, 5}, {9, 9}}}},
      {"a square with no height", {square(1, 5, 9, 5)}},
      {"a square with no width", {square(5, 1, 5, 9)}},
      {"narrower than a pixel between centres", {square(2.6, 1, 3.4, 9)}},
      {"a corner not a number", {Ring{{1, 1}, {9, 1}, {kNan, 9}}}},
      {"an infinite corner", {Ring{{1, 1}, {9, 1}, {kInf, 9}, {1, 9}}}},
  };
  const std::string blank(10, '.');
  std::string white;
  for (int y = 0; y < 10; ++y) white += blank + "\n";
  for (const auto& c : cases)
    for (const FillMode mode : {FillMode::alternate, FillMode::winding})
      EXPECT_EQ(picture_of(filled(c.rings, mode, 10, 10)), white) << c.shape;
}

}  // namespace
}  // namespace nimbra::test
