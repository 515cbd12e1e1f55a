// Many threads over every export for a while: key conversion, seals, result
// messages, the cipher while one thread keeps swapping its passphrase (and the
// notice handler), and invoices. Every result is checked against the same call
// made on one thread first. Prints the calls made per second on all threads
// and on one thread (measured in the same run).
//   nimbra_export_stress [--seconds S] [--threads N]   (defaults 3 and 16)
// Exits 1 on any mismatch. Without SOURCE_DATE_EPOCH it sets one (invoices
// carry their creation time).
#include <openssl/err.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "export_calls.h"

namespace nimbra::test {
namespace {

using Clock = std::chrono::steady_clock;

// What one worker calls, and what each call must give.
struct Expected {
  std::string original, plain, importe;
  std::string converted, wrong_password, wrong_password_message, missing_file, missing_file_message;
  std::string sealed, sealed_sha256, bad_key_seal, read_key_message, constant_message;
  std::string enciphered_a, enciphered_b, deciphered_a_under_b;
  std::string invoice;
};

struct Shared {
  explicit Shared(const ExportFixtures& f) : fixtures(f) {}
  const ExportFixtures& fixtures;
  std::string short_passphrase_message;
  std::atomic<bool> stop{false};
  std::atomic<long> iterations{0}, swaps{0};
  std::mutex mutex;
  std::vector<std::string> mismatches;  // the first few
  long mismatch_count = 0;

  void check(bool ok, const std::string& what) {
    if (ok) return;
    std::lock_guard lock(mutex);
    if (++mismatch_count <= 10) mismatches.push_back(what);
  }
};

std::string shown(const std::string& text) { return text.size() > 60 ? text.substr(0, 60) + "..." : text; }

Expected expected_for(const ExportFixtures& fixtures, int worker) {
  Expected e;
  const std::string n = std::to_string(worker);
  e.original = "||1.0|A|" + n + "|  Jos\xE9   P\xE9rez |" + std::string(static_cast<std::size_t>(worker), 'x') + "||";
  e.plain = "Cliente " + n + " \xF1\xE1";
  e.importe = "CIEN PESOS " + n + "/100 M.N.";
  e.converted = convert_key(fixtures.key_der, fixtures.password);
  e.wrong_password = convert_key(fixtures.key_der, "wrong " + n);
  e.wrong_password_message = error_message(NIMBRA_ERR_DECRYPT_KEY);
  ERR_clear_error();
  e.missing_file = convert_key(fixtures.dir.file("missing" + n + ".key"), fixtures.password);
  e.missing_file_message = error_message(NIMBRA_ERR_OPEN_INPUT);
  ERR_clear_error();
  e.sealed = seal(fixtures.pem, e.original);
  e.sealed_sha256 = seal_with_digest(fixtures.pem, "sha256", e.original);
  e.bad_key_seal = seal("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", e.original);
  e.read_key_message = error_message(NIMBRA_ERR_READ_KEY);
  ERR_clear_error();
  e.constant_message = error_message(NIMBRA_WARN_DSA_PARAMS);
  set_passphrase(kOtherPassphrase);
  e.enciphered_b = encrypt(e.plain);
  set_passphrase(kEnvironmentPassphrase);
  e.enciphered_a = encrypt(e.plain);
  set_passphrase(kOtherPassphrase);
  e.deciphered_a_under_b = decrypt(e.enciphered_a);
  set_passphrase(kEnvironmentPassphrase);
  e.invoice = invoice(fixtures, e.importe);
  return e;
}

// One round of every export but the process-wide settings.
void round(Shared& shared, const Expected& e, int worker) {
  const std::string who = "worker " + std::to_string(worker) + ": ";
  const ExportFixtures& f = shared.fixtures;
  shared.check(convert_key(f.key_der, f.password) == e.converted, who + "key conversion");
  const std::string wrong = convert_key(f.key_der, "wrong " + std::to_string(worker));
  const std::string wrong_message = error_message(NIMBRA_ERR_DECRYPT_KEY);
  ERR_clear_error();
  shared.check(wrong == e.wrong_password && wrong_message == e.wrong_password_message,
               who + "wrong password: " + wrong + " / " + wrong_message);
  const std::string missing = convert_key(f.dir.file("missing" + std::to_string(worker) + ".key"), f.password);
  const std::string missing_message = error_message(NIMBRA_ERR_OPEN_INPUT);
  ERR_clear_error();
  shared.check(missing == e.missing_file && missing_message == e.missing_file_message,
               who + "missing key file: " + missing_message);
  shared.check(seal(f.pem, e.original) == e.sealed, who + "seal");
  shared.check(seal_with_digest(f.pem, "sha256", e.original) == e.sealed_sha256, who + "seal over SHA-256");
  const std::string bad_seal = seal("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", e.original);
  const std::string read_message = error_message(NIMBRA_ERR_READ_KEY);
  ERR_clear_error();
  shared.check(bad_seal == e.bad_key_seal && read_message == e.read_key_message, who + "seal with a bad key");
  shared.check(error_message(NIMBRA_WARN_DSA_PARAMS) == e.constant_message, who + "constant message");
  shared.check(error_message(0).empty(), who + "message of code 0");
  shared.check(std::string_view(NimbraVersion()) == NIMBRA_VERSION_STRING, who + "NimbraVersion");

  // The setter thread swaps the passphrase between the two at any moment: a
  // call sees one of them whole.
  for (int i = 0; i < 4; ++i) {
    const std::string enciphered = encrypt(e.plain);
    shared.check(enciphered == e.enciphered_a || enciphered == e.enciphered_b, who + "Encrypt: " + shown(enciphered));
    const std::string deciphered = decrypt(e.enciphered_a);
    shared.check(deciphered == e.plain || deciphered == e.deciphered_a_under_b, who + "Decrypt: " + shown(deciphered));
  }

  const int notices_before = notices.logo;
  const std::string pdf = invoice(f, e.importe);
  shared.check(pdf == e.invoice, who + "GenerarFacturaPDF: " + shown(pdf));
  shared.check(notices.logo == notices_before + 1 && notices.other == 0, who + "notice count");
  shared.check(exception_message().empty(), who + "GetExceptionMessage after a call that succeeded");
}

// Swaps the passphrase and the notice handler, sets the code page the
// environment has (so the switch races the workers' conversions without
// changing their results), and makes settings that are refused, while the
// workers run.
void setter(Shared& shared) {
  const std::string short_passphrase(15, 'k');
  for (long i = 0; !shared.stop.load(std::memory_order_relaxed); ++i) {
    shared.check(set_passphrase(i % 2 == 0 ? kOtherPassphrase : kEnvironmentPassphrase) == 0, "setter: passphrase");
    SetNoticeHandler(i % 2 == 0 ? count_notice_too : count_notice);
    shared.check(SetAnsiCodePage(1252) == 0, "setter: code page 1252");
    if (i % 8 == 0) {
      shared.check(set_passphrase(short_passphrase) == -1, "setter: a 15-byte passphrase was taken");
      shared.check(exception_message() == shared.short_passphrase_message, "setter: " + exception_message());
      shared.check(SetAnsiCodePage(12345) == -1, "setter: code page 12345 was taken");
    }
    shared.swaps.fetch_add(1, std::memory_order_relaxed);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Runs `workers` threads (plus the setter, when asked) for `seconds`;
// gives the rounds made per second.
double run(Shared& shared, const std::vector<Expected>& expected, int workers, bool with_setter, double seconds) {
  shared.stop = false;
  shared.iterations = 0;
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  if (with_setter) threads.emplace_back([&] { setter(shared); });
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      long rounds = 0;
      while (rounds == 0 || Clock::now() < deadline) {
        round(shared, expected[static_cast<std::size_t>(w)], w);
        ++rounds;
      }
      shared.iterations.fetch_add(rounds);
    });
  }
  for (std::size_t i = with_setter ? 1 : 0; i < threads.size(); ++i) threads[i].join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  shared.stop = true;
  if (with_setter) threads[0].join();
  set_passphrase(kEnvironmentPassphrase);
  return static_cast<double>(shared.iterations.load()) / elapsed;
}

int stress(double seconds, int thread_count) {
  const ExportFixtures fixtures;
  SetNoticeHandler(count_notice);
  Shared shared(fixtures);
  const int workers = std::max(1, thread_count - 1);
  std::vector<Expected> expected;
  for (int w = 0; w < workers; ++w) expected.push_back(expected_for(fixtures, w));
  set_passphrase(std::string(15, 'k'));
  shared.short_passphrase_message = exception_message();
  if (expected[0].converted.rfind("0\n", 0) != 0 || expected[0].sealed.rfind("0\n", 0) != 0 ||
      expected[0].invoice.rfind("\nJVBE", 0) != 0 || expected[0].enciphered_a == expected[0].enciphered_b ||
      shared.short_passphrase_message.empty()) {
    std::fprintf(stderr, "export stress: the one-thread calls failed: %s | %s | %s\n", shown(expected[0].converted).c_str(),
                 shown(expected[0].sealed).c_str(), shown(expected[0].invoice).c_str());
    return 1;
  }

  const double one = run(shared, expected, 1, false, std::max(0.5, seconds / 4));
  const double many = run(shared, expected, workers, true, seconds);
  // A round: 3 key conversions, 2 seals, 5 result messages, 8 cipher calls, 1 invoice.
  std::printf("export stress: %d threads (%d workers and a setter) for %.1f s\n", workers + 1, workers, seconds);
  std::printf("  rounds per second: %.1f on one thread, %.1f on %d (%.2f times one thread)\n", one, many, workers,
              many / one);
  std::printf("  calls per second on %d: %.0f key conversions, %.0f seals, %.0f cipher, %.1f invoices; "
              "%ld passphrase and handler swaps\n",
              workers, 3 * many, 2 * many, 8 * many, many, shared.swaps.load());
  std::printf("  mismatches: %ld\n", shared.mismatch_count);
  for (const std::string& m : shared.mismatches) std::printf("    %s\n", m.c_str());
  return shared.mismatch_count == 0 ? 0 : 1;
}

}  // namespace
}  // namespace nimbra::test

int main(int argc, char** argv) {
  double seconds = 3;
  int threads = 16;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (arg == "--threads" && i + 1 < argc) threads = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--seconds S] [--threads N]\n", argv[0]);
      return 64;
    }
  }
  if (!(seconds > 0) || threads < 2) {
    std::fprintf(stderr, "export stress: seconds must be positive and threads at least 2\n");
    return 64;
  }
  if (std::getenv("SOURCE_DATE_EPOCH") == nullptr) nimbra::test::set_environment("SOURCE_DATE_EPOCH", "1272896000");
  try {
    return nimbra::test::stress(seconds, threads);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "export stress: %s\n", error.what());
    return 1;
  }
}
