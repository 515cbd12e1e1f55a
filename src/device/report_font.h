// A report font as controls carry it and export filters receive it.
#pragma once

#include <cstdint>
#include <string>

#include "device/report_color.h"

namespace nimbra::device {

// Windows character set numbers; 1 is the default character set.
inline constexpr std::uint8_t kDefaultCharset = 1;

struct ReportFont {
  std::string name = "Segoe UI";  // family, UTF-8
  double size = 8;                // points, whole or half
  bool bold = false;
  bool italic = false;
  std::uint8_t charset = kDefaultCharset;
  Color color = kBlack;
};

// Horizontal alignment of a text line at its anchor.
enum class Alignment : int { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

}  // namespace nimbra::device
