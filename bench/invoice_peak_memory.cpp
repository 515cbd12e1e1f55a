// Peak memory of one GenerarFacturaPDF call against the size of the Base64
// text it returns, for invoices of growing length. Each size runs in a child
// process of its own: after a one-page invoice has loaded fonts and caches,
// the growth of the process's peak resident size during the long invoice is
// what that invoice cost.
//
//   invoice_peak_memory [PAGES...]      (default: 10 50 100 200 300)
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

std::int64_t invoice(const ExampleInvoice& e, const std::string& detail) {
  return example_invoice_base64(e, detail, e.cadena_original_ansi);
}

int measure(int pages) {
  const ExampleInvoice e = load_example_invoice();
  invoice(e, detail_with_rows(e.detail_packet, rows_for_pages(1)));
  const std::string detail = detail_with_rows(e.detail_packet, rows_for_pages(pages));
  const long before = peak_kib();
  const std::int64_t length = invoice(e, detail);
  const long after = peak_kib();
  const double base64_mib = static_cast<double>(length) / (1 << 20);
  const double growth_mib = static_cast<double>(after - before) / 1024;
  std::printf("%5d  %10.1f  %10.1f  %8.2f  %10.1f\n", pages, base64_mib, growth_mib, growth_mib / base64_mib,
              growth_mib - base64_mib);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10, 50, 100, 200, 300};
  std::printf("pages  Base64 MiB  growth MiB  growth/B64  growth-B64\n");
  std::fflush(stdout);
  for (const int pages : sizes) {
    if (pages < 1) {
      std::fprintf(stderr, "invoice_peak_memory: pages must be 1 or more\n");
      return 64;
    }
    const pid_t child = fork();
    if (child < 0) return 71;
    if (child == 0) std::_Exit(measure(pages) == 0 ? (std::fflush(stdout), 0) : 1);
    int status = 0;
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
