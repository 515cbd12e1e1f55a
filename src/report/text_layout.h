// Breaking a text control's text into the lines it prints: pieces at line
// breaks, then either one line per piece (auto-size) or word wrap to the
// control's width.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/report_font.h"

namespace nimbra::platform {
class FontFace;
}

namespace nimbra::report {

// Text metrics at the template's 96 pixels per inch.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Width of the text in device pixels: the sum of its characters' advances
  // (no kerning, none negative), so widths of pieces add up.
  virtual int text_width(const device::ReportFont& font, std::u16string_view text) const = 0;
  // Height of a line ("W") in device pixels.
  virtual int line_height(const device::ReportFont& font) const = 0;
  // The face that measures `font`'s family and style at every size, when
  // this measurer measures with one (null otherwise): lets a caller look a
  // font up once for many texts.
  virtual const platform::FontFace* face_of(const device::ReportFont& font) const;
};

// What a line feed does in a text control's text.
enum class LineFeeds {
  // Removed: the text breaks at carriage returns only (controls that print
  // one text, where a break would push the rest of it out of the box).
  removed,
  // A line break, as a carriage return is: a CR LF or LF CR pair is one
  // break (controls that print a list of lines, whose hosts often end their
  // lines with a bare LF).
  break_lines,
};

// The pieces of a text, split at its line breaks. An empty text is one empty
// piece.
std::vector<std::u16string> split_pieces(std::u16string_view text, LineFeeds line_feeds);

// Word wrap of one piece to `width` pixels. Words end after a space or a
// hyphen; a word too wide for a line on its own is cut to what fits, and the
// rest of it is not printed.
std::vector<std::u16string> wrap_piece(std::u16string_view piece, double width, const device::ReportFont& font,
                                       const TextMeasurer& measurer);

// Lines of at most `width` pixels broken between any two characters (a
// surrogate pair stays whole), for texts without spaces such as seals.
std::vector<std::u16string> break_anywhere(std::u16string_view piece, double width, const device::ReportFont& font,
                                           const TextMeasurer& measurer);

}  // namespace nimbra::report
