/*
 * Keeps one process-wide handler in an atomic pointer, so setting it and sending a notice may
 * happen on different threads without a lock.
 */
#include "platform/notice.h"

#include <atomic>

namespace nimbra::platform {
namespace {

std::atomic<NoticeHandler> notice_handler{nullptr};

}  // namespace

void set_notice_handler(NoticeHandler handler) noexcept { notice_handler.store(handler, std::memory_order_release); }

void send_notice(const char* text) noexcept {
  if (const NoticeHandler handler = notice_handler.load(std::memory_order_acquire)) handler(text);
}

}  // namespace nimbra::platform
