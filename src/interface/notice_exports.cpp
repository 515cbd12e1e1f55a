// The notice handler's C export.
#include "nimbra.h"
#include "platform/notice.h"

extern "C" {

NIMBRA_API void NIMBRA_CALL SetNoticeHandler(void(NIMBRA_CALL* handler)(const char* text)) {
  nimbra::platform::set_notice_handler(handler);
}

}  // extern "C"
