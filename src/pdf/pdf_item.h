// One drawing operation on its way into a page's content stream, and the
// enumerations and records of the PDF writer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace nimbra::pdf {

enum PDFItemType : std::uint8_t { IT_INVALID, IT_TEXT, IT_NEWPAGE, IT_GRAPHIC, IT_IMAGE };

enum PDFShapeType : std::uint8_t {
  S_BOX,
  S_CIRCLE,
  S_HLINE,
  S_VLINE,
  S_OBLIQUE,
  S_TOPBOTTOM,
  S_LEFTRIGHT,
  S_RIGHTDIAG,
  S_LEFTDIAG,
};

// How report fonts become PDF font objects.
enum FontHandling : std::uint8_t {
  fhSubstitute,   // standard Type 1 fonts by name
  fhAutoEmbed,    // TrueType, every font program embedded
  fhNoEmbedding,  // TrueType, embedded only when listed with AddTTFont
};

enum BiDiMode : std::uint8_t { bdLeftToRight, bdRightToLeft };

struct RGBColor {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
};

// Positions and sizes in points; YPos measured down from the page's top.
struct PDFItemRec {
  PDFItemType ItemType = IT_INVALID;
  long double XPos = 0;
  long double YPos = 0;
  std::string FontName;   // UTF-8
  std::u16string FText;   // the characters of a text item
  std::uint8_t FontCharset = 0;
  double FontSize = 0;  // points, whole or half
  std::uint32_t FColor = 0;  // not used
  bool fbold = false;
  bool fItalic = false;
  int FAlignment = 0;  // not used
  bool Filled = false;
  bool staticimage = false;  // not used
  long double Width = 0;
  long double Height = 0;
  long double thickness = 0;
  long double xscale = 0;
  long double yscale = 0;
  std::string imgstr;       // encoded image data (ASCII85)
  std::shared_ptr<const std::string> image_data;  // the same, shared; used instead of imgstr when set
  std::string ImageFilter;  // filter names
  PDFShapeType Shape = S_BOX;
  int pixelWidth = 0;
  int pixelHeight = 0;
  RGBColor RGBStrokeColor;
  RGBColor RGBFColor;
};

// A TrueType font's figures as the font dictionary and descriptor carry them
// (glyph space: 1/1000 em).
struct TFontrec {
  int FirstChar = 0;
  int LastChar = 255;
  int CapHeight = 0;
  long double ItalicA = 0;  // degrees
  int StemV = 0;
  int StemH = 0;
  int XHeight = 0;
  int Flags = 32;
  int NumMetrics = 256;
  std::int32_t MapMode = 0;
  std::int16_t Ascent = 0;
  std::int16_t Descent = 0;
  std::uint32_t FileLength = 0;
  std::array<int, 4> BBox{};
  std::array<int, 256> Metrics{};
};

}  // namespace nimbra::pdf
