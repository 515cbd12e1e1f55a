#include "platform/windows_code_page_corrections.h"

namespace nimbra::platform {
namespace {

constexpr std::uint16_t kNone = 0xFFFF;

// 932: ICU's table swaps 1A, 1C and 7F and leaves 80, A0 and FD-FF undefined.
constexpr std::pair<std::uint16_t, char16_t> k932ToUnicode[] = {
    {0x1A, u'\u001A'}, {0x1C, u'\u001C'}, {0x7F, u'\u007F'}, {0x80, u'\u0080'},
    {0xA0, u'\uF8F0'}, {0xFD, u'\uF8F1'}, {0xFE, u'\uF8F2'}, {0xFF, u'\uF8F3'},
};

// The same bytes back; then Windows' best fit where ICU has none or another
// (U+00A6 to FA55, which reads back as U+FFE4), and no bytes where only ICU's
// IBM table has a fallback (U+2014 to 815C, which reads back as U+2015).
constexpr std::pair<char16_t, std::uint16_t> k932FromUnicode[] = {
    {u'\u001A', 0x1A}, {u'\u001C', 0x1C}, {u'\u007F', 0x7F}, {u'\u0080', 0x80},
    {u'\uF8F0', 0xA0}, {u'\uF8F1', 0xFD}, {u'\uF8F2', 0xFE}, {u'\uF8F3', 0xFF},
    {u'\u00A1', 0x21}, {u'\u00A2', 0x8191}, {u'\u00A3', 0x8192}, {u'\u00A6', 0x7C}, {u'\u00A9', 0x63},
    {u'\u00AA', 0x61}, {u'\u00AB', 0x81E1}, {u'\u00AC', 0x81CA}, {u'\u00AD', 0x2D}, {u'\u00AE', 0x52},
    {u'\u00AF', 0x8150}, {u'\u00B2', 0x32}, {u'\u00B3', 0x33}, {u'\u00B5', 0x83CA}, {u'\u00B7', 0x8145},
    {u'\u00B8', 0x8143}, {u'\u00B9', 0x31}, {u'\u00BA', 0x6F}, {u'\u00BB', 0x81E2}, {u'\u00C6', 0x41},
    {u'\u00D0', 0x44}, {u'\u00D8', 0x4F}, {u'\u00DE', 0x54}, {u'\u00DF', 0x73}, {u'\u00E6', 0x61}, {u'\u00F0', 0x64},
    {u'\u00F8', 0x6F}, {u'\u00FE', 0x74}, {u'\u01E2', 0x41}, {u'\u01E3', 0x61}, {u'\u01FC', 0x41}, {u'\u01FD', 0x61},
    {u'\u01FE', 0x4F}, {u'\u01FF', 0x6F}, {u'\u0387', 0x8145}, {u'\u2014', kNone}, {u'\u2016', kNone},
    {u'\u203E', kNone}, {u'\u2212', kNone}, {u'\u301C', kNone}, {u'\u3094', 0x8394}, {u'\u4FE0', kNone},
    {u'\u525D', kNone}, {u'\u555E', kNone}, {u'\u5699', kNone}, {u'\u56CA', kNone}, {u'\u5861', kNone},
    {u'\u5C5B', kNone}, {u'\u5C62', kNone}, {u'\u6414', kNone}, {u'\u6451', kNone}, {u'\u6522', kNone},
    {u'\u6805', kNone}, {u'\u688E', kNone}, {u'\u6F51', kNone}, {u'\u7006', kNone}, {u'\u7130', kNone},
    {u'\u7626', kNone}, {u'\u79B1', kNone}, {u'\u7C1E', kNone}, {u'\u7E48', kNone}, {u'\u7E61', kNone},
    {u'\u7E6B', kNone}, {u'\u8141', kNone}, {u'\u8346', kNone}, {u'\u840A', kNone}, {u'\u8523', kNone},
    {u'\u87EC', kNone}, {u'\u881F', kNone}, {u'\u8EC0', kNone}, {u'\u91AC', kNone}, {u'\u91B1', kNone},
    {u'\u9830', kNone}, {u'\u9839', kNone}, {u'\u985A', kNone}, {u'\u9A52', kNone}, {u'\u9DD7', kNone},
    {u'\u9E7C', kNone}, {u'\u9EB4', kNone}, {u'\u9EB5', kNone}, {u'\uF86F', kNone}, {u'\uF927', kNone},
    {u'\uF94B', kNone},
};

// 936: ICU writes the halfwidth arrows and the square as control bytes.
constexpr std::pair<char16_t, std::uint16_t> k936FromUnicode[] = {
    {u'\uFFE9', kNone}, {u'\uFFEA', kNone}, {u'\uFFEB', kNone}, {u'\uFFEC', kNone}, {u'\uFFEE', kNone},
};

}  // namespace

WindowsCorrections windows_corrections(int number) noexcept {
  switch (number) {
    case 932:
      return {u'\u30FB', k932ToUnicode, k932FromUnicode};
    case 936:
      return {u'?', {}, k936FromUnicode};
    default:
      return {};
  }
}

}  // namespace nimbra::platform
