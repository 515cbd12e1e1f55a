#include "platform/code_page.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/ascii.h"
#include "platform/double_byte_table.h"
#include "platform/single_byte_tables.h"
#include "platform/utf8_decode.h"


namespace nimbra::platform {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) c.reset();
  return c;
}

// Facts about one code page that never change once computed.
struct CodePageFacts {
  std::string icu_name;
  bool single_byte = false;
  // For single-byte code pages: bytes that the code page leaves undefined and
  // that therefore stand for the control character of the same value.
  std::array<bool, 256> undefined_byte{};
  // For double-byte code pages: their tables, as Windows has them.
  std::optional<DoubleByteTable> double_byte;
  // For Windows' single-byte code pages: Windows' own tables, which replace
  // ICU's converter, and the byte of every character they write.
  const SingleByteTable* windows = nullptr;
  std::vector<SingleByteFit> windows_bytes;
};

// The first character of the canonical decomposition, when it differs from c.
// ICU makes the normaliser on first use and publishes it through its own
// atomics; taking it once through a function-local static also tells a thread
// checker that the threads after the first see it whole.
const icu::Normalizer2* nfd_normalizer() {
  static const icu::Normalizer2* const nfd = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? instance : nullptr;
  }();
  return nfd;
}

UChar32 decomposition_base(UChar32 c) {
  const icu::Normalizer2* nfd = nfd_normalizer();
  if (nfd == nullptr) return U_SENTINEL;
  icu::UnicodeString decomposition;
  if (!nfd->getDecomposition(c, decomposition) || decomposition.isEmpty()) return U_SENTINEL;
  UChar32 base = decomposition.char32At(0);
  return base == c ? U_SENTINEL : base;
}

CodePageFacts compute_facts(int number) {
  if (const SingleByteTable* table = single_byte_table(number)) {
    CodePageFacts facts;
    facts.single_byte = true;
    facts.windows = table;
    facts.windows_bytes = windows_bytes(*table);
    return facts;
  }
  const std::string candidates[] = {"windows-" + std::to_string(number), "cp" + std::to_string(number),
                                    "ibm-" + std::to_string(number)};
  for (const auto& name : candidates) {
    Converter c = open_converter(name);
    if (!c) continue;
    // UTF-16 and UTF-32 (1200, 12000, ...) are no ANSI code pages: Windows
    // does not convert them either.
    if (ucnv_getMinCharSize(c.get()) > 1) break;
    CodePageFacts facts;
    facts.icu_name = name;
    facts.single_byte = ucnv_getMaxCharSize(c.get()) == 1;
    if (facts.single_byte) {
      for (int b = 0; b < 256; ++b) {
        ucnv_reset(c.get());
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        const char byte = static_cast<char>(b);
        UChar out[4];
        status = U_ZERO_ERROR;
        ucnv_toUChars(c.get(), out, 4, &byte, 1, &status);
        facts.undefined_byte[static_cast<std::size_t>(b)] = U_FAILURE(status);
      }
    }
    const UConverterType type = ucnv_getType(c.get());
    if (ucnv_getMaxCharSize(c.get()) == 2 && (type == UCNV_MBCS || type == UCNV_DBCS))
      facts.double_byte.emplace(number, c.get());
    return facts;
  }
  throw std::runtime_error("Code page " + std::to_string(number) + " is not available");
}

const CodePageFacts& facts_for(int number) {
  // Immutable once inserted; std::map never moves its elements.
  static std::mutex mutex;
  static std::map<int, CodePageFacts> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(number);
  if (it == cache.end()) it = cache.emplace(number, compute_facts(number)).first;
  return it->second;
}

struct FromUnicodeContext {
  const CodePageFacts* facts;
  UConverter* converter;
};

// Replacement policy for characters the code page cannot represent exactly
// (ICU's own fallback mappings have already been tried).
void U_CALLCONV best_fit_callback(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                                  UChar32 code_point, UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* ctx = static_cast<const FromUnicodeContext*>(context);
  *status = U_ZERO_ERROR;
  if (reason == UCNV_UNASSIGNED) {
    if (ctx->facts->single_byte && code_point >= 0x80 && code_point <= 0xFF &&
        ctx->facts->undefined_byte[static_cast<std::size_t>(code_point)]) {
      const char byte = static_cast<char>(code_point);
      ucnv_cbFromUWriteBytes(args, &byte, 1, 0, status);
      return;
    }
    UChar32 base = decomposition_base(code_point);
    // Only ASCII bases are written directly: they are representable in every
    // Windows code page and cannot recurse into this callback.
    if (base >= 0x20 && base < 0x7F) {
      const char byte = static_cast<char>(base);
      ucnv_cbFromUWriteBytes(args, &byte, 1, 0, status);
      return;
    }
    if (base != U_SENTINEL) {
      // A non-ASCII base letter (Greek, Cyrillic): convert it on its own.
      UChar units[2];
      int32_t length = 1;
      if (base > 0xFFFF) {
        units[0] = U16_LEAD(base);
        units[1] = U16_TRAIL(base);
        length = 2;
      } else {
        units[0] = static_cast<UChar>(base);
      }
      char bytes[8];
      UErrorCode inner = U_ZERO_ERROR;
      Converter probe(ucnv_clone(ctx->converter, &inner));
      if (probe) {
        ucnv_setFromUCallBack(probe.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &inner);
        inner = U_ZERO_ERROR;
        int32_t n = ucnv_fromUChars(probe.get(), bytes, sizeof bytes, units, length, &inner);
        if (U_SUCCESS(inner) && n > 0) {
          ucnv_cbFromUWriteBytes(args, bytes, n, 0, status);
          return;
        }
      }
    }
  }
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
}

// Undefined bytes of a single-byte code page stand for the C1 control of the
// same value; anything else undecodable (an invalid UTF-8 sequence, say)
// becomes U+FFFD.
void U_CALLCONV control_callback(const void* context, UConverterToUnicodeArgs* args, const char* units,
                                 int32_t length, UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* facts = static_cast<const CodePageFacts*>(context);
  *status = U_ZERO_ERROR;
  const UChar c = facts->single_byte && length == 1 ? static_cast<UChar>(static_cast<unsigned char>(units[0]))
                                                    : UChar{0xFFFD};
  ucnv_cbToUWriteUChars(args, &c, 1, 0, status);
}

// Windows' single-byte conversion from its tables: the character's byte, its
// best fit, else that of its decomposition's base letter, else the default
// character (once for a surrogate pair, as for an unpaired surrogate).
std::string table_from_utf16(const CodePageFacts& facts, std::u16string_view text) {
  const char default_byte = static_cast<char>(facts.windows->default_byte);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit < 0xE000) {
      if (unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
      out.push_back(default_byte);
      continue;
    }
    int byte = windows_byte(facts.windows_bytes, unit);
    if (byte < 0) {
      const UChar32 base = decomposition_base(unit);
      if (base >= 0 && base <= 0xFFFF) byte = windows_byte(facts.windows_bytes, static_cast<char16_t>(base));
    }
    out.push_back(byte >= 0 ? static_cast<char>(byte) : default_byte);
  }
  return out;
}

int32_t checked_length(std::size_t n) {
  if (n > static_cast<std::size_t>(INT32_MAX / 4)) throw std::length_error("Text too long to convert");
  return static_cast<int32_t>(n);
}

}  // namespace

CodePage::CodePage(int number)
    : number_(number), single_byte_(facts_for(number).single_byte), icu_name_(facts_for(number).icu_name) {}

std::u16string CodePage::to_utf16(std::string_view bytes) const {
  if (bytes.empty()) return {};
  const CodePageFacts& facts = facts_for(number_);
  if (facts.windows != nullptr) {
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
      out[i] = facts.windows->characters[static_cast<unsigned char>(bytes[i])];
    return out;
  }
  if (const auto& table = facts.double_byte) return table->to_utf16(bytes);
  Converter c = open_converter(icu_name_);
  if (!c) throw std::runtime_error("Code page converter unavailable");
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(c.get(), control_callback, &facts, nullptr, nullptr, &status);
  std::u16string out(bytes.size() * 2 + 2, u'\0');
  status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c.get(), out.data(), checked_length(out.size()), bytes.data(),
                            checked_length(bytes.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("Code page conversion failed");
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string CodePage::from_utf16(std::u16string_view text) const {
  if (text.empty()) return {};
  const CodePageFacts& facts = facts_for(number_);
  if (facts.windows != nullptr) return table_from_utf16(facts, text);
  if (facts.double_byte) return facts.double_byte->from_utf16(text, decomposition_base);
  Converter c = open_converter(icu_name_);
  if (!c) throw std::runtime_error("Code page converter unavailable");
  ucnv_setFallback(c.get(), true);
  FromUnicodeContext context{&facts, c.get()};
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c.get(), best_fit_callback, &context, nullptr, nullptr, &status);
  std::string out(text.size() * static_cast<std::size_t>(ucnv_getMaxCharSize(c.get())) + 8, '\0');
  status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(c.get(), out.data(), checked_length(out.size()), text.data(),
                              checked_length(text.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(n) + 1, '\0');
    ucnv_reset(c.get());
    status = U_ZERO_ERROR;
    n = ucnv_fromUChars(c.get(), out.data(), checked_length(out.size()), text.data(),
                        checked_length(text.size()), &status);
  }
  if (U_FAILURE(status)) throw std::runtime_error("Code page conversion failed");
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool CodePage::represents(std::u16string_view text) const {
  return to_utf16(from_utf16(text)) == text;
}

// Linux has no ANSI code page: its text is UTF-8.
int system_ansi_code_page() { return 65001; }

bool system_text_is_utf8() noexcept { return true; }

std::string utf16_to_utf8(std::u16string_view text) {
  if (text.empty()) return {};
  std::string out(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), checked_length(out.size()), &length, text.data(), checked_length(text.size()),
                     0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) throw std::runtime_error("UTF-8 conversion failed");
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::u16string utf8_to_utf16(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (is_ascii(bytes)) return std::u16string(bytes.begin(), bytes.end());  // each byte its own character
  if (std::u16string decoded; append_well_formed_utf8(bytes, decoded)) return decoded;
  std::u16string out(bytes.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), checked_length(out.size()), &length, bytes.data(), checked_length(bytes.size()),
                       0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) throw std::runtime_error("UTF-8 conversion failed");
  out.resize(static_cast<std::size_t>(length));
  return out;
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Preflight only: U_INVALID_CHAR_FOUND reports the first bad sequence.
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_CHAR_FOUND;
}

std::string utf16_to_us_ascii(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t unit = text[i++];
    UChar32 c = unit;
    if (unit >= 0xD800 && unit < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000)
      c = static_cast<UChar32>(((unit - 0xD800u) << 10) + (text[i++] - 0xDC00u) + 0x10000u);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    UChar32 base = decomposition_base(c);
    out.push_back(base >= 0 && base < 0x80 ? static_cast<char>(base) : '?');
  }
  return out;
}

std::string utf16_to_utf7(std::u16string_view text) {
  if (text.empty()) return {};
  Converter converter = open_converter("UTF-7");
  if (!converter) throw std::runtime_error("UTF-7 converter unavailable");
  if (text.size() > 100'000'000) throw std::length_error("Text too long to convert");
  std::string out(text.size() * 4 + 8, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                    static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("UTF-7 conversion failed");
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string fold_case_utf8(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), checked_length(text.size())));
  std::string out;
  unicode.foldCase().toUTF8String(out);
  return out;
}

}  // namespace nimbra::platform
