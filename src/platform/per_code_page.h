// Something derived from a code page (a lookup table, say), built once per
// code page and kept for the process, so that a cache of the host's ANSI code
// page follows a change of it (SetAnsiCodePage) without a rebuild per call.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "platform/code_page.h"

namespace nimbra::platform {

template <class Value>
class PerCodePage {
 public:
  // The value for the page: make(page) the first time, the kept one after.
  template <class Make>
  const Value& get(const CodePage& page, Make&& make) {
    // Mostly the page of the previous call: one atomic load, no lock.
    const Entry* latest = latest_.load(std::memory_order_acquire);
    if (latest != nullptr && latest->number == page.number()) return latest->value;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(page.number());
    if (it == entries_.end())
      it = entries_.emplace(page.number(), Entry{page.number(), std::forward<Make>(make)(page)}).first;
    latest_.store(&it->second, std::memory_order_release);
    return it->second.value;
  }

 private:
  struct Entry {
    int number;
    Value value;
  };
  std::mutex mutex_;
  std::map<int, const Entry> entries_;  // never moves its elements
  std::atomic<const Entry*> latest_{nullptr};
};

}  // namespace nimbra::platform
