// The host's ANSI code page as the string cipher converts it: through the
// code page's lookup tables (platform/code_page_table.h), so that its short
// texts convert without opening a converter per call.
#pragma once

#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/code_page_table.h"
#include "platform/per_code_page.h"

namespace nimbra::cipher {

using platform::CodePageTable;

// The table of the host's ANSI code page in effect, built when first needed
// (once per code page: SetAnsiCodePage may change it).
inline const CodePageTable& ansi_code_page_table() {
  static platform::PerCodePage<const CodePageTable*> tables;
  return *tables.get(platform::ansi_code_page(),
                     [](const platform::CodePage& page) { return &platform::code_page_table(page); });
}

inline std::u16string ansi_text_to_utf16(std::string_view bytes) { return ansi_code_page_table().to_utf16(bytes); }
inline std::string utf16_to_ansi_text(std::u16string_view text) { return ansi_code_page_table().from_utf16(text); }

}  // namespace nimbra::cipher
