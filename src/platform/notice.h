// Notices: short texts the library hands to the host while a call runs (the
// host sets one handler for the whole process with SetNoticeHandler).
#pragma once

#include "nimbra.h"

namespace nimbra::platform {

using NoticeHandler = void(NIMBRA_CALL*)(const char* text);

// Replaces the process's handler; null clears it.
void set_notice_handler(NoticeHandler handler) noexcept;

// Calls the handler, if one is set, with `text`; otherwise does nothing.
void send_notice(const char* text) noexcept;

}  // namespace nimbra::platform
