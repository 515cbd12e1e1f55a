// Peak memory of a one-page invoice whose original string is long (what a
// broken host, or a hostile packet producer, may hand over): only what fits
// its block prints, so the call should cost little more than the host's own
// copy of the text. Each size runs in a child process of its own: first the
// one-page invoice with the example's original string (its peak is the
// baseline), then the same invoice with the long one. The bound: the peak
// stays within twice the text's size plus the baseline. (The text that
// prints costs a few MiB of its own whatever the length: set at 5 points at
// four samples a pixel, so small texts may exceed the bound by that much.)
//
//   original_string_peak_memory [MIB...]      (default: 2 4 8 16)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "invoice_example.h"
#include "nimbra.h"

namespace {

using namespace nimbra::bench;

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

void invoice(const ExampleInvoice& e, const std::string& detail, const std::string& cadena) {
  example_invoice_base64(e, detail, cadena);
}

int measure(long mib) {
  const ExampleInvoice e = load_example_invoice();
  const std::string detail = detail_with_rows(e.detail_packet, rows_for_pages(1));
  invoice(e, detail, e.cadena_original_ansi);
  const long baseline = peak_kib();
  std::string cadena;
  const std::size_t size = static_cast<std::size_t>(mib) << 20;
  cadena.reserve(size);
  while (cadena.size() < size) cadena += e.cadena_original_ansi;
  cadena.resize(size);
  invoice(e, detail, cadena);
  const long peak = peak_kib();
  const double bound = 2.0 * static_cast<double>(mib) + static_cast<double>(baseline) / 1024;
  const double peak_mib = static_cast<double>(peak) / 1024;
  std::printf("%8ld  %12.1f  %8.1f  %8.1f  %s\n", mib, static_cast<double>(baseline) / 1024, peak_mib, bound,
              peak_mib <= bound ? "yes" : "NO");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {2, 4, 8, 16};
  std::printf("text MiB  baseline MiB  peak MiB  bound MiB  within\n");
  std::fflush(stdout);
  for (const long mib : sizes) {
    if (mib < 1) {
      std::fprintf(stderr, "original_string_peak_memory: sizes are whole MiB, 1 or more\n");
      return 64;
    }
    const pid_t child = fork();
    if (child < 0) return 71;
    if (child == 0) {
      const int status = measure(mib);
      std::fflush(stdout);
      std::_Exit(status);
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
