// Metafiles written record by record as the formats lay them out, for the
// records LibreOffice does not write: rectangles and ellipses with pens and
// brushes (the WMF object table reusing its lowest free slot, stock objects
// in EMF), polylines, saved and restored states, window and world mappings,
// and the blit records with and without a bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "picture/picture_decoder.h"

namespace nimbra::test {
namespace {

using platform::RgbColor;

constexpr RgbColor kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kYellow{255, 255, 0}, kCyan{0, 255, 255},
    kMagenta{255, 0, 255}, kBlack{0, 0, 0}, kWhite{255, 255, 255};

struct Writer {
  std::string bytes;
  Writer& u16(unsigned v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>((v >> 8) & 0xFF);
    return *this;
  }
  Writer& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Writer& s16(int v) { return u16(static_cast<unsigned>(v) & 0xFFFF); }
  Writer& s32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  Writer& color(RgbColor c) {
    return u32(std::uint32_t{c.red} | std::uint32_t{c.green} << 8 | std::uint32_t{c.blue} << 16);
  }
  Writer& raw(const std::string& s) {
    bytes += s;
    return *this;
  }
};

// A packed 2 x 2 24-bit DIB: yellow, cyan on top; magenta, black below.
std::string dib_2x2() {
  Writer w;
  w.u32(40).s32(2).s32(2).u16(1).u16(24).u32(0).u32(16).s32(0).s32(0).u32(0).u32(0);
  // Bottom row first, each padded to 4 bytes (BGR).
  w.raw(std::string("\xFF\x00\xFF\x00\x00\x00\x00\x00", 8));
  w.raw(std::string("\x00\xFF\xFF\xFF\xFF\x00\x00\x00", 8));
  return w.bytes;
}

// WMF record: size in 16-bit words, function, parameters.
void wmf(Writer& out, unsigned function, const Writer& params) {
  out.u32(static_cast<std::uint32_t>(3 + params.bytes.size() / 2)).u16(function).raw(params.bytes);
}

TEST(MetafileRecords, PlaceableWmf) {
  Writer w;
  // 100 x 50 units at 96 a inch: 100 x 50 pixels.
  w.u32(0x9AC6CDD7).u16(0).s16(0).s16(0).s16(100).s16(50).u16(96).u32(0).u16(0);
  w.u16(1).u16(9).u16(0x300).u32(0).u16(8).u32(0).u16(0);
  wmf(w, 0x020C, Writer().s16(100).s16(200));                              // window extent 200 x 100
  wmf(w, 0x02FC, Writer().u16(0).color(kRed).u16(0));                      // brush, slot 0
  wmf(w, 0x012D, Writer().u16(0));
  wmf(w, 0x02FA, Writer().u16(5).s16(0).s16(0).color(kBlack));             // null pen, slot 1
  wmf(w, 0x012D, Writer().u16(1));
  wmf(w, 0x041B, Writer().s16(60).s16(60).s16(20).s16(20));                // rectangle 20,20-60,60
  wmf(w, 0x01F0, Writer().u16(0));                                         // slot 0 freed...
  wmf(w, 0x02FC, Writer().u16(0).color(kBlue).u16(0));                     // ...and taken again
  wmf(w, 0x012D, Writer().u16(0));
  wmf(w, 0x0418, Writer().s16(80).s16(180).s16(20).s16(100));              // ellipse 100,20-180,80
  wmf(w, 0x02FA, Writer().u16(0).s16(0).s16(0).color(kGreen));             // solid pen, slot 2
  wmf(w, 0x012D, Writer().u16(2));
  wmf(w, 0x0325, Writer().u16(2).s16(20).s16(90).s16(180).s16(90));       // polyline at y 90
  wmf(w, 0x012D, Writer().u16(1));                                         // null pen again
  wmf(w, 0x001E, Writer());                                                // save
  wmf(w, 0x020B, Writer().s16(0).s16(100));                                // window origin 100,0
  wmf(w, 0x041B, Writer().s16(80).s16(120).s16(60).s16(100));              // at 0,60 on the page
  wmf(w, 0x0127, Writer().s16(-1));                                        // restore
  wmf(w, 0x041B, Writer().s16(80).s16(200).s16(60).s16(180));              // at 180,60
  // DIBSTRETCHBLT: SRCCOPY, source 2 x 2 from 0,0, onto 120,60 40 x 30.
  wmf(w, 0x0B41, Writer().u32(0x00CC0020).s16(2).s16(2).s16(0).s16(0).s16(30).s16(40).s16(60).s16(120).raw(dib_2x2()));
  wmf(w, 0x020C, Writer().s16(50).s16(100));                               // 1:1 from here
  // DIBBITBLT with a bitmap at 2,46, and without one (PATCOPY, blue brush) at 10,46.
  wmf(w, 0x0940, Writer().u32(0x00CC0020).s16(0).s16(0).s16(2).s16(2).s16(46).s16(2).raw(dib_2x2()));
  wmf(w, 0x0940, Writer().u32(0x00F00021).s16(0).s16(0).s16(0).s16(3).s16(3).s16(46).s16(10));
  wmf(w, 0x0000, Writer());

  const platform::RgbBitmap b = picture::decode_metafile(
      std::span(reinterpret_cast<const std::uint8_t*>(w.bytes.data()), w.bytes.size()));
  ASSERT_EQ(b.width(), 100);
  ASSERT_EQ(b.height(), 50);
  EXPECT_EQ(b.pixel(10, 10), kRed);
  EXPECT_EQ(b.pixel(29, 29), kRed);
  EXPECT_EQ(b.pixel(30, 30), kWhite);  // right and bottom edges excluded
  EXPECT_EQ(b.pixel(70, 25), kBlue);
  EXPECT_EQ(b.pixel(51, 11), kWhite);  // outside the ellipse, inside its box
  EXPECT_EQ(b.pixel(50, 45), kGreen);
  EXPECT_EQ(b.pixel(45, 44), kWhite);
  EXPECT_EQ(b.pixel(5, 35), kBlue);    // drawn with the moved window origin
  EXPECT_EQ(b.pixel(95, 35), kBlue);   // and after it was restored
  EXPECT_EQ(b.pixel(45, 35), kWhite);
  EXPECT_EQ(b.pixel(62, 32), kYellow);
  EXPECT_EQ(b.pixel(78, 32), kCyan);
  EXPECT_EQ(b.pixel(62, 43), kMagenta);
  EXPECT_EQ(b.pixel(78, 43), kBlack);
  EXPECT_EQ(b.pixel(2, 46), kYellow);
  EXPECT_EQ(b.pixel(3, 46), kCyan);
  EXPECT_EQ(b.pixel(2, 47), kMagenta);
  EXPECT_EQ(b.pixel(3, 47), kBlack);
  EXPECT_EQ(b.pixel(10, 46), kBlue);
  EXPECT_EQ(b.pixel(12, 48), kBlue);
  EXPECT_EQ(b.pixel(13, 48), kWhite);
}

// EMF record: type, size, parameters.
void emf(Writer& out, std::uint32_t type, const Writer& params) {
  out.u32(type).u32(static_cast<std::uint32_t>(8 + params.bytes.size())).raw(params.bytes);
}

TEST(MetafileRecords, Emf) {
  Writer body;
  emf(body, 17, Writer().u32(8));                                          // MM_ANISOTROPIC
  emf(body, 9, Writer().s32(200).s32(100));                                // window extent
  emf(body, 11, Writer().s32(100).s32(50));                                // viewport extent
  emf(body, 39, Writer().u32(1).u32(0).color(kRed).u32(0));                // brush 1
  emf(body, 37, Writer().u32(1));
  emf(body, 37, Writer().u32(0x80000008));                                 // stock NULL_PEN
  emf(body, 43, Writer().s32(20).s32(20).s32(60).s32(60));                 // rectangle
  emf(body, 38, Writer().u32(2).u32(0).s32(0).s32(0).color(kGreen));       // pen 2
  emf(body, 37, Writer().u32(2));
  emf(body, 87, Writer().s32(0).s32(0).s32(0).s32(0).u32(2).s16(20).s16(90).s16(180).s16(90));  // POLYLINE16
  emf(body, 37, Writer().u32(0x80000008));
  emf(body, 37, Writer().u32(0x80000004));                                 // stock BLACK_BRUSH
  emf(body, 42, Writer().s32(100).s32(20).s32(180).s32(80));               // ellipse
  emf(body, 33, Writer());                                                 // save
  // World transform: translate by 100 logical units.
  Writer translate;
  for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 100.0f, 0.0f}) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    translate.u32(bits);
  }
  emf(body, 35, translate);
  emf(body, 43, Writer().s32(0).s32(60).s32(20).s32(80));
  emf(body, 34, Writer().s32(-1));                                         // restore
  emf(body, 43, Writer().s32(180).s32(60).s32(200).s32(80));
  emf(body, 9, Writer().s32(100).s32(50));                                 // 1:1 from here
  // BITBLT with a bitmap (SRCCOPY) at 2,46, and without one (PATCOPY, red brush) at 10,46.
  const std::string dib = dib_2x2();
  Writer blit;
  blit.s32(0).s32(0).s32(0).s32(0).s32(2).s32(46).s32(2).s32(2).u32(0x00CC0020).s32(0).s32(0);
  for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    blit.u32(bits);
  }
  blit.u32(0).u32(0).u32(100).u32(40).u32(140).u32(16).raw(dib);
  emf(body, 76, blit);
  emf(body, 37, Writer().u32(1));
  Writer pattern;
  pattern.s32(0).s32(0).s32(0).s32(0).s32(10).s32(46).s32(3).s32(3).u32(0x00F00021).s32(0).s32(0);
  for (int i = 0; i < 6; ++i) pattern.u32(0);
  pattern.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  emf(body, 76, pattern);
  emf(body, 14, Writer().u32(0).u32(16).u32(20));

  // Header: bounds, frame of 100 x 50 px at 96 dpi in 0.01 mm, a 96 dpi
  // reference device.
  Writer w;
  w.u32(1).u32(88).s32(0).s32(0).s32(99).s32(49).s32(0).s32(0).s32(2646).s32(1323);
  w.raw(" EMF").u32(0x10000).u32(static_cast<std::uint32_t>(88 + body.bytes.size())).u32(30).u16(3).u16(0);
  w.u32(0).u32(0).u32(0).s32(960).s32(960).s32(254).s32(254);
  w.raw(body.bytes);

  const platform::RgbBitmap b = picture::decode_metafile(
      std::span(reinterpret_cast<const std::uint8_t*>(w.bytes.data()), w.bytes.size()));
  ASSERT_EQ(b.width(), 100);
  ASSERT_EQ(b.height(), 50);
  EXPECT_EQ(b.pixel(10, 10), kRed);
  EXPECT_EQ(b.pixel(29, 29), kRed);
  EXPECT_EQ(b.pixel(30, 30), kWhite);
  EXPECT_EQ(b.pixel(50, 45), kGreen);
  EXPECT_EQ(b.pixel(70, 25), kBlack);
  EXPECT_EQ(b.pixel(51, 11), kWhite);
  EXPECT_EQ(b.pixel(55, 35), kBlack);  // translated by the world transform
  EXPECT_EQ(b.pixel(5, 35), kWhite);
  EXPECT_EQ(b.pixel(95, 35), kBlack);  // after the restore
  EXPECT_EQ(b.pixel(2, 46), kYellow);
  EXPECT_EQ(b.pixel(3, 46), kCyan);
  EXPECT_EQ(b.pixel(2, 47), kMagenta);
  EXPECT_EQ(b.pixel(3, 47), kBlack);
  EXPECT_EQ(b.pixel(10, 46), kRed);
  EXPECT_EQ(b.pixel(12, 48), kRed);
  EXPECT_EQ(b.pixel(13, 48), kWhite);
}

}  // namespace
}  // namespace nimbra::test
