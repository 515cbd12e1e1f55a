// The double-byte code pages against Windows' tables: 932's departures from
// IBM's table in both directions, and every single byte and lead/trail pair
// of 932, 936, 949 and 950 against Python's codecs, which are close to them.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "platform/code_page.h"
#include "support/openssl_tool.h"

namespace nimbra::platform {
namespace {

TEST(DoubleByteCodePage, Windows932SingleBytesBothWays) {
  const CodePage page(932);
  const std::pair<std::string, std::u16string> cases[] = {
      {"\x1A", u"\u001A"}, {"\x1C", u"\u001C"}, {"\x7F", u"\u007F"}, {"\x80", u"\u0080"},
      {"\xA0", u"\uF8F0"}, {"\xFD", u"\uF8F1"}, {"\xFE", u"\uF8F2"}, {"\xFF", u"\uF8F3"},
      {"\xB6", u"\uFF76"},  // halfwidth katakana ka
      {"\x82\xA0", u"\u3042"}, {"\x87\x40", u"\u2460"}, {"\xFA\x40", u"\u2170"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(page.to_utf16(bytes), text) << static_cast<int>(static_cast<unsigned char>(bytes[0]));
    EXPECT_EQ(page.from_utf16(text), bytes) << static_cast<int>(text[0]);
  }
}

TEST(DoubleByteCodePage, UndefinedSequencesAndBestFitFollowWindows) {
  const CodePage page(932);
  // A lead byte takes the byte after it, unless a zero byte; an undefined
  // character reads as the code page's default character.
  EXPECT_EQ(page.to_utf16("\x81"), u"\u30FB");
  EXPECT_EQ(page.to_utf16(std::string("\x81\0A", 3)), std::u16string(u"\u30FB\0A", 3));
  EXPECT_EQ(page.to_utf16("\x81\x7F" "A"), u"\u30FB" u"A");
  EXPECT_EQ(CodePage(936).to_utf16("\x81\x7F" "A"), u"?A");
  const std::pair<std::u16string, std::string> best_fit[] = {
      {u"\u00A6", "|"},             // Windows' best fit, not the IBM broken bar FA55
      {u"\u00B7", "\x81\x45"},      // middle dot to katakana middle dot
      {u"\u00C6", "A"},             // Windows' best fit, no decomposition
      {u"\u00E9", "e"},             // base letter of the decomposition
      {u"\u2014", "?"},             // IBM's table alone maps it (815C reads back as U+2015)
      {u"\U0001F600", "?"},
      {u"\xD800", "?"},
  };
  for (const auto& [text, bytes] : best_fit) EXPECT_EQ(page.from_utf16(text), bytes) << static_cast<int>(text[0]);
  EXPECT_EQ(CodePage(936).from_utf16(u"\uFFE9\uFFEE"), "??");  // not control bytes
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(digits[static_cast<unsigned char>(c) & 15]);
  }
  return out;
}

std::string hex(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  return hex(bytes);
}

// Reads lines "b CP BYTES OURS" (bytes to UTF-16, big-endian hex) and
// "r CP UNIT BYTES BACK" (a character, our bytes for it, and those bytes read
// back); prints a line for each disagreement with Python's codec.
constexpr const char* kCompare = R"(
import sys
default = {932: "\u30fb"}
def private(t): return len(t) == 1 and "\ue000" <= t <= "\uf8ff"
def text(h): return bytes.fromhex(h).decode("utf-16-be")
known = {}
bad = []
for line in sys.stdin:
    f = line.split() + [""]
    cp = int(f[1])
    if f[0] == "b":
        b, ours = bytes.fromhex(f[2]), text(f[3])
        try:
            theirs = b.decode("cp%d" % cp)
        except UnicodeDecodeError:
            theirs = None
        if theirs is not None and cp == 950 and len(b) == 2 and 0xC6A1 <= int.from_bytes(b, "big") <= 0xC8FE:
            # Windows maps these to private-use characters, Python's codec to
            # kana and Cyrillic letters: Windows wins.
            ok = private(ours)
        elif theirs is not None:
            ok = ours == theirs
            if ok and len(ours) == 1: known[(cp, ours)] = b
        else:
            # Undefined for Python: the default character, or a character
            # Windows gives that Python's codec lacks (user-defined areas to
            # private use, 0x80 to U+0080 or the euro sign).
            ok = ours == default.get(cp, "?") or private(ours) or (b == b"\x80" and ours in ("\x80", "\u20ac"))
        if not ok: bad.append("cp%d %s: ours %r, Python %r" % (cp, b.hex(), ours, theirs))
    else:
        unit, ours, back = text(f[2]), bytes.fromhex(f[3]), text(f[4])
        if back != unit:
            bad.append("cp%d U+%04X: %s reads back as %r" % (cp, ord(unit), ours.hex(), back))
        elif (cp, unit) in known and ours.decode("cp%d" % cp, "replace") != unit:
            bad.append("cp%d U+%04X: %s, which Python reads as %r" % (cp, ord(unit), ours.hex(), ours.decode("cp%d" % cp, "replace")))
print(len(bad))
print("\n".join(bad[:40]))
)";

TEST(DoubleByteCodePage, EveryByteAndPairAgreesWithPythonsCodecs) {
  if (!test::have_tool("python3")) GTEST_SKIP() << "python3 not available";
  std::ostringstream input;
  for (const int number : {932, 936, 949, 950}) {
    const CodePage page(number);
    std::set<char16_t> characters;
    auto read = [&](const std::string& bytes) {
      const std::u16string text = page.to_utf16(bytes);
      input << "b " << number << ' ' << hex(bytes) << ' ' << hex(text) << '\n';
      if (text.size() == 1) characters.insert(text[0]);
    };
    for (int b = 0; b < 256; ++b) {
      const std::string single(1, static_cast<char>(b));
      // A lead byte is the one that takes the byte after it.
      if (page.to_utf16(single + "A").size() == 2) {
        read(single);
        continue;
      }
      for (int t = 1; t < 256; ++t) read(single + static_cast<char>(t));
    }
    for (const char16_t c : characters) {
      const std::string bytes = page.from_utf16(std::u16string(1, c));
      input << "r " << number << ' ' << hex(std::u16string(1, c)) << ' ' << hex(bytes) << ' '
            << hex(page.to_utf16(bytes)) << '\n';
    }
  }
  const test::CommandResult result = test::run_command({"python3", "-c", kCompare}, input.str());
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "0") << result.out;
}

}  // namespace
}  // namespace nimbra::platform
