// Runs the body of an export so that no C++ exception crosses the C boundary:
// a failure becomes the export's failure value, and its message is kept for
// GetExceptionMessage on the calling thread.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <utility>

namespace nimbra::interface {

// The message of every failure for want of memory; short enough to be stored
// in a string's own buffer, so that reporting it needs no allocation.
inline constexpr char kOutOfMemory[] = "Out of memory";

// The message of the exception that ended this thread's latest export call,
// or empty when that call returned normally. Kept in the ANSI code page.
// Null only when the thread's storage cannot be made (out of memory).
std::string* last_exception_message() noexcept;

// An internal (UTF-8) message in the host's ANSI code page; in US-ASCII when
// the code page setting is unusable.
std::string message_for_host(const char* utf8);

template <class Result, class Body>
Result guarded_export(Result failure, Body&& body) noexcept {
  std::string* message = last_exception_message();
  if (message == nullptr) return failure;
  message->clear();
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    *message = kOutOfMemory;
  } catch (const std::exception& e) {
    try {
      *message = message_for_host(e.what());
    } catch (const std::bad_alloc&) {
      *message = kOutOfMemory;
    } catch (...) {
      message->clear();
    }
  } catch (...) {
    *message = "Unknown failure";
  }
  return failure;
}

template <class Body>
void guarded_export(Body&& body) noexcept {
  guarded_export(0, [&] {
    std::forward<Body>(body)();
    return 0;
  });
}

}  // namespace nimbra::interface
