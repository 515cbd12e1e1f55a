// The host's own choice of ANSI code page, for hosts that cannot set
// NIMBRA_ANSI_CODEPAGE before the library loads (a UTF-8 host sets 65001).
#include <cstdint>

#include "interface/export_guard.h"
#include "nimbra.h"
#include "platform/code_page.h"

using nimbra::interface::guarded_export;

extern "C" {

NIMBRA_API int32_t NIMBRA_CALL SetAnsiCodePage(int32_t CodePage) {
  return guarded_export<int32_t>(NIMBRA_EXCEPTION, [&] {
    nimbra::platform::set_ansi_code_page(CodePage);
    return int32_t{NIMBRA_OK};
  });
}

}  // extern "C"
