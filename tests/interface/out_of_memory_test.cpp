// The exports when memory runs out. This binary replaces the global operator
// new so that the allocation numbered N of a call fails (only that one, or
// that one and every later one), and steps N through whole calls: every
// failure must come out as include/nimbra.h says (a null pointer or -1, and
// "Out of memory" from GetExceptionMessage), with the outputs unwritten and
// every result slot either as it was or completely set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "abi_helpers.h"
#include "invoice/invoice_packets.h"
#include "support/key_fixtures.h"

namespace {

// The calling thread's allocation limit: allocations counted from 0 while
// armed; the one numbered fail_at fails, and every later one when persistent.
struct AllocationLimit {
  bool armed = false;
  bool persistent = false;
  long count = 0;
  long fail_at = -1;
  bool fired = false;
};
thread_local AllocationLimit limit;

bool allocation_fails() noexcept {
  if (!limit.armed) return false;
  const long number = limit.count++;
  if (number == limit.fail_at || (limit.persistent && limit.fail_at >= 0 && number > limit.fail_at)) {
    limit.fired = true;
    return true;
  }
  return false;
}

}  // namespace

void* operator new(std::size_t size) {
  if (allocation_fails()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace nimbra::test {
namespace {

// Runs `f` (the test's own bookkeeping) outside the calling thread's limit.
template <class F>
auto unlimited(F&& f) {
  struct Rearm {
    bool armed = limit.armed;
    ~Rearm() { limit.armed = armed; }
  } rearm;
  limit.armed = false;
  return f();
}

// Runs `call` under a limit; returns whether an allocation failed.
bool run_limited(const std::function<void()>& call, long fail_at, bool persistent) {
  limit = AllocationLimit{true, persistent, 0, fail_at, false};
  call();
  const bool fired = limit.fired;
  limit = AllocationLimit{};
  return fired;
}

long count_allocations(const std::function<void()>& call) {
  run_limited(call, -1, false);
  limit.armed = true;
  limit.count = 0;
  call();
  const long count = limit.count;
  limit = AllocationLimit{};
  return count;
}

// The failure points of a call, every one (every few in a call of more than
// 3000 allocations), each once failing alone and once for good; `check` runs
// after each (with the limit lifted), told whether an allocation failed.
void step_failure_points(const std::function<void()>& call, const std::function<void(bool fired)>& check) {
  const long total = count_allocations(call);
  ASSERT_GT(total, 0);
  const long stride = std::max(1L, total / 3000);
  for (long n = 0; n < total; n += stride) {
    for (const bool persistent : {false, true}) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) +
                   (persistent ? ", and all later ones" : " alone"));
      const bool fired = run_limited(call, n, persistent);
      check(fired);
      if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
    }
  }
}

struct Invoice {
  char* result = nullptr;
  char* pdf = nullptr;
  int64_t length = -1;
};

Invoice generate(const std::string& header, const std::string& detail) {
  static char sentinel = 'S';
  Invoice out;
  out.pdf = &sentinel;
  out.result = GenerarFacturaPDF(header.c_str(), detail.c_str(), "CIEN PESOS", "||1.0|A|123||", nullptr, 0,
                                 &out.pdf, &out.length);
  return out;
}

TEST(OutOfMemory, GenerarFacturaPdfFailsCleanlyAtEveryAllocation) {
  const std::string header = header_packet(), detail = detail_packet(3);
  const Invoice reference = generate(header, detail);
  ASSERT_NE(reference.result, nullptr);
  ASSERT_STREQ(reference.result, "");
  const std::string expected(reference.pdf, static_cast<std::size_t>(reference.length));

  // The text of the latest successful call: a failed call must leave it be.
  const char* held = reference.pdf;
  Invoice latest;
  step_failure_points(
      [&] {
        latest = generate(header, detail);
        if (latest.result != nullptr && *latest.result == '\0') held = latest.pdf;
      },
      [&](bool fired) {
                        if (latest.result != nullptr && *latest.result == '\0') {
                          // Only a failure the library could do without may end in success.
                          ASSERT_TRUE(std::string(latest.pdf, static_cast<std::size_t>(latest.length)) == expected);
                          return;
                        }
                        ASSERT_TRUE(fired);
                        ASSERT_EQ(latest.result, nullptr) << "message: " << latest.result;
                        EXPECT_EQ(exception_message(), "Out of memory");
                        EXPECT_EQ(*latest.pdf, 'S');
                        EXPECT_EQ(latest.length, -1);
                        EXPECT_TRUE(std::string(held, expected.size()) == expected) << "the held text changed";
                      });
}

TEST(OutOfMemory, AFailureWithAMessageGivesThatMessageOrNone) {
  // A detail packet without its description column fails with a message.
  std::string detail = detail_packet(2);
  for (std::size_t at; (at = detail.find("Concepto_Descripcion")) != std::string::npos;)
    detail.replace(at, std::strlen("Concepto_Descripcion"), "Concepto_Otra");
  const std::string header = header_packet();
  const Invoice reference = generate(header, detail);
  ASSERT_NE(reference.result, nullptr);
  const std::string expected = reference.result;
  ASSERT_EQ(expected.rfind("cdsFacturaDetalle: ", 0), 0u) << expected;

  Invoice latest;
  step_failure_points([&] { latest = generate(header, detail); },
                      [&](bool fired) {
                        EXPECT_EQ(*latest.pdf, 'S');
                        if (latest.result != nullptr) {
                          ASSERT_EQ(std::string(latest.result), expected);
                          return;
                        }
                        ASSERT_TRUE(fired);
                        EXPECT_EQ(exception_message(), "Out of memory");
                      });
}

// The other exports: each call gives its outputs as one text, or nothing when
// it failed as an exceptional failure (-1 or a null pointer).
struct ExportCase {
  const char* name;
  std::function<std::optional<std::string>()> call;
};

const std::string kPassphrase = "0123456789abcdef";

std::vector<ExportCase> export_cases() {
  const KeyFixtures& keys = KeyFixtures::get();
  const std::string key_file = keys.des3_der, password = keys.password;
  const std::string pem = keys.file_text(keys.rsa1024_pem);
  const std::string other_pem = keys.file_text(keys.rsa2048_pem);
  return {
      {"Encrypt",
       [] {
         const char* text = Encrypt("Cuaderno profesional \xE9");
         return unlimited([&] { return text == nullptr ? std::nullopt : std::optional<std::string>(text); });
       }},
      {"Decrypt",
       [] {
         const char* text = Decrypt("5A6D3956596D46794947527649476C3049474E7662573867636D39745A51");
         return unlimited([&] { return text == nullptr ? std::nullopt : std::optional<std::string>(text); });
       }},
      {"SetCipherPassphrase",
       [] {
         // The passphrase it sets is the one in effect, so the cipher text shows it whole.
         if (SetCipherPassphrase(kPassphrase.data(), 16) != 0) return std::optional<std::string>();
         const char* text = Encrypt("abc");
         return unlimited([&] { return text == nullptr ? std::nullopt : std::optional<std::string>(text); });
       }},
      {"DigitalSignature",
       [pem] {
         std::string original = unlimited([] { return std::string("||2.0|A|123|  Juan   P\xE9rez ||"); });
         char* text = original.data();
         char* signature = nullptr;
         int32_t length = -1;
         const int32_t code = DigitalSignature(pem.c_str(), &text, &signature, &length);
         if (code == -1) {
           EXPECT_EQ(text, nullptr);
           EXPECT_EQ(signature, nullptr);
           return std::optional<std::string>();
         }
         return unlimited([&] {
           return std::optional<std::string>(std::to_string(code) + " " + text + " " +
                                             std::string(signature, static_cast<std::size_t>(length)));
         });
       }},
      {"DigitalSignature, another key than the latest each time",
       [pem, other_pem] {
         // Each seal reads its key and replaces the thread's kept one.
         std::string out;
         for (const std::string* key : {&other_pem, &pem}) {
           std::string original = unlimited([] { return std::string("||2.0|A|123||"); });
           char* text = original.data();
           char* signature = nullptr;
           int32_t length = -1;
           const int32_t code = DigitalSignature(key->c_str(), &text, &signature, &length);
           if (code == -1) return std::optional<std::string>();
           unlimited([&] {
             out += std::to_string(code) + " " + std::string(signature, static_cast<std::size_t>(length)) + " ";
           });
         }
         return std::optional<std::string>(unlimited([&] { return out; }));
       }},
      {"DecodePrimaryKeyFromDERToPEM",
       [key_file, password] {
         char* pem_text = nullptr;
         int32_t length = -1;
         const int32_t code = DecodePrimaryKeyFromDERToPEM(key_file.c_str(), password.c_str(), &pem_text, &length);
         if (code == -1) {
           EXPECT_EQ(pem_text, nullptr);
           EXPECT_EQ(length, -1);
           return std::optional<std::string>();
         }
         return unlimited([&] {
           return std::optional<std::string>(std::to_string(code) + " " +
                                             std::string(pem_text, static_cast<std::size_t>(length)));
         });
       }},
      {"GetError",
       [] {
         ERR_clear_error();  // the message ends in the oldest queued error
         char* message = nullptr;
         GetError(3, &message);
         return unlimited([&] { return std::optional<std::string>(message == nullptr ? "<null>" : message); });
       }},
  };
}

TEST(OutOfMemory, EveryOtherExportFailsCleanlyAtEveryAllocation) {
  ASSERT_EQ(SetCipherPassphrase(kPassphrase.data(), 16), 0);
  for (const ExportCase& c : export_cases()) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> expected = c.call();
    ASSERT_TRUE(expected.has_value()) << exception_message();
    std::optional<std::string> latest;
    step_failure_points([&] { latest = c.call(); },
                        [&](bool fired) {
                          if (latest) {
                            // GetError has no failure value: its message may go empty.
                            if (std::string(c.name) != "GetError" || !latest->empty()) {
                              ASSERT_EQ(*latest, *expected);
                            }
                            return;
                          }
                          ASSERT_TRUE(fired);
                          EXPECT_EQ(exception_message(), "Out of memory");
                        });
  }
  // However SetCipherPassphrase failed, the passphrase is whole.
  ASSERT_NE(Encrypt("abc"), nullptr);
}

TEST(OutOfMemory, GetExceptionMessageNeedsNoMemoryToReportIt) {
  const std::string header = header_packet(), detail = detail_packet(1);
  Invoice failed;
  ASSERT_TRUE(run_limited([&] { failed = generate(header, detail); }, 5, true));
  ASSERT_EQ(failed.result, nullptr);
  std::string message;
  ASSERT_TRUE(run_limited([&] { message = exception_message(); }, 0, true));
  EXPECT_EQ(message, "Out of memory");
}

}  // namespace
}  // namespace nimbra::test
