// The host's own choice of ANSI code page (SetAnsiCodePage), which replaces
// the setting for every later call.
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/code_page.h"

namespace nimbra::platform {
namespace {

std::atomic<const CodePage*> chosen_page{nullptr};

}  // namespace

const CodePage* ansi_code_page_override() noexcept { return chosen_page.load(std::memory_order_acquire); }

void set_ansi_code_page(int number) {
  const auto refuse = [number] {
    return std::invalid_argument("Code page " + std::to_string(number) +
                                 " is not a Windows code page this library can convert");
  };
  // 0 to 3 stand for the system's current pages on Windows, not for one page.
  if (number <= 3) throw refuse();
  // One page per number, kept for the process: a reference that a call on
  // another thread took before the switch stays valid.
  static std::mutex mutex;
  static std::map<int, const CodePage> pages;  // never moves its elements
  std::lock_guard lock(mutex);
  auto it = pages.find(number);
  if (it == pages.end()) {
    try {
      it = pages.emplace(number, CodePage(number)).first;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      throw refuse();
    }
  }
  chosen_page.store(&it->second, std::memory_order_release);
}

}  // namespace nimbra::platform
