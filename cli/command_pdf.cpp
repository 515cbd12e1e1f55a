#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "nimbra.h"
#include "platform/font_provider.h"
#include "platform/notice.h"

#include "cli_io.h"
#include "commands.h"
#include "invoice_job.h"
#include "json_text.h"
#include "option_parser.h"
#include "output_file.h"
#include "pdf_batch.h"
#include "platform/settings.h"

namespace nimbra::cli {
namespace {

constexpr const char* kHelp =
    "usage: nimbra pdf --header FILE --detail FILE [--importe TEXT | --importe-file FILE]\n"
    "                  [--cadena FILE] [--logo FILE] [--ansi[=CP]] [--profile P] [-v | --verbose]\n"
    "                  (-o OUT.pdf | --base64)\n"
    "       nimbra pdf --cfdi FACTURA.xml [--cadena FILE] [--logo FILE] [--profile P] (-o OUT.pdf | --base64)\n"
    "       nimbra pdf --batch MANIFEST [--jobs N] [--json] [--ansi[=CP]] [--profile P]\n"
    "\n"
    "Lays out the printable invoice from its two XML data packets and writes the PDF.\n"
    "\n"
    "  --header FILE        header data packet (invoice, issuer, receiver, seal)\n"
    "  --detail FILE        detail data packet (one row per invoice line)\n"
    "  --cfdi FILE          a stamped CFDI 3.3 or 4.0 (XML) in place of the packets\n"
    "                       and the total in words; what it holds that the invoice\n"
    "                       does not show (no stamp, complements) is said on stderr\n"
    "  --importe TEXT       the total in words, as printed\n"
    "  --importe-file FILE  the same from a file (one trailing line ending dropped)\n"
    "  --cadena FILE        the original string printed under the seal\n"
    "  --logo FILE          a logo picture (PNG, JPEG, GIF, WMF/EMF, ICO, TIFF, WebP, BMP)\n"
    "  -o, --output OUT     write the PDF to OUT (\"-\" for standard output, unless\n"
    "                       it is a terminal); OUT may not be one of the inputs\n"
    "  --base64             print the PDF as Base64 text instead\n"
    "  --ansi[=CP]          text files are in the ANSI code page (or CP), not UTF-8\n"
    "  --profile P          compact (the default): seal and original string as\n"
    "                       text, fonts embedded as subsets, each picture once,\n"
    "                       compressed; classic: the library's default output, as\n"
    "                       GenerarFacturaPDF returns it. Without it,\n"
    "                       NIMBRA_PDF_PROFILE when set, else compact\n"
    "  -v, --verbose        print on stderr the library's notices and the font family\n"
    "                       the report's font \"Segoe UI\" is set in\n"
    "\n"
    "Input limits: 64 MiB for each data packet and for the logo, 16 MiB for the\n"
    "original string and for the manifest, 1 MiB for the total in words.\n"
    "Outputs are written to a new file that then replaces OUT; a symlink at OUT\n"
    "is replaced, its target left alone.\n"
    "Exit status: 0 on success, 64 on a usage error, 65 when the invoice cannot\n"
    "be made from its inputs (or a text file is not UTF-8), 66 when an input\n"
    "cannot be read or is above its limit, 70 when the library fails, 73 when OUT\n"
    "cannot be written.\n"
    "\n"
    "Batch mode, for month-end runs: MANIFEST has one invoice per line, fields\n"
    "separated by tabs:  HEADER  DETAIL  OUTPUT  [IMPORTE-FILE  [CADENA-FILE  [LOGO]]]\n"
    "or, for a CFDI, the word cfdi first:  cfdi  FACTURA.xml  OUTPUT  [LOGO]\n"
    "(\"-\" for an absent optional field; paths relative to the manifest; blank\n"
    "lines and lines starting with # are skipped). The whole manifest is checked\n"
    "first: a line whose input cannot be read, whose output folder is missing,\n"
    "whose output is another line's output or an input, stops the batch before\n"
    "any invoice is made (exit status 64, 66 or 73, that of the first such line).\n"
    "Invoices run on N threads (--jobs; default: the number of processors); a\n"
    "progress bar goes to stderr when it is a terminal. Every invoice that can be\n"
    "made is written; the exit status is 65 when any failed, and the failed ones\n"
    "are listed. Ctrl-C (or SIGTERM) starts no further invoice, lets those\n"
    "running finish, prints \"interrupted: N of M written\" and exits with 130; no\n"
    "output is ever left half written.\n"
    "  --json               print a summary on standard output: one record per\n"
    "                       invoice (line, output, status, message, bytes, ms)\n";

void NIMBRA_CALL print_notice(const char* text) { std::cerr << "nimbra pdf: " << text << '\n'; }

// The family that serves the report's font, and how it was found.
void print_font() {
  const platform::ResolvedFont font = platform::FontProvider::shared()->resolve("Segoe UI", false, false);
  std::cerr << "nimbra pdf: font \"Segoe UI\": " << font.face->family()
            << (font.last_resort ? " (last resort)" : font.fallback ? " (fallback)" : "") << ", "
            << font.face->file_path() << '\n';
}

unsigned parse_jobs(const std::string& text) {
  unsigned n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc{} || end != text.data() + text.size() || n < 1 || n > 1024)
    throw CliError(kUsageError, "--jobs takes a number from 1 to 1024");
  return n;
}

// The people who send the file get the compact profile unless they ask for
// another, on the command line or in the environment.
platform::PdfProfile pdf_profile(const std::optional<std::string>& option) {
  if (option) {
    const platform::PdfProfileSetting setting = platform::parse_pdf_profile_setting(*option);
    if (option->empty() || !setting.profile)
      throw CliError(kUsageError, "--profile takes classic or compact, not \"" + *option + "\"");
    return *setting.profile;
  }
  if (platform::pdf_profile_setting().value.empty()) return platform::PdfProfile::Compact;
  try {
    return platform::pdf_profile();
  } catch (const platform::PdfProfileSettingError& e) {
    throw CliError(kUsageError, e.what());
  }
}

}  // namespace

int run_pdf(std::span<char* const> args) {
  InvoiceJob job;
  std::optional<std::string> batch, jobs_option, profile_option;
  bool base64_out = false, ansi = false, have_output = false, json = false, verbose = false;
  // The options of a single invoice given, for the usage error with --batch.
  std::vector<std::string> single;
  auto single_value = [&](const char* name, auto& target) {
    return [&, name](std::string value) {
      target = std::move(value);
      single.emplace_back(name);
    };
  };
  OptionParser options("pdf", kHelp);
  options.value({"--header"}, single_value("--header", job.header))
      .value({"--detail"}, single_value("--detail", job.detail))
      .value({"--cfdi"}, single_value("--cfdi", job.cfdi_file))
      .value({"--importe"}, single_value("--importe", job.importe_text))
      .value({"--importe-file"}, single_value("--importe-file", job.importe_file))
      .value({"--cadena"}, single_value("--cadena", job.cadena_file))
      .value({"--logo"}, single_value("--logo", job.logo_file))
      .value({"--output", "-o"}, single_value("--output", job.output))
      .flag({"--base64"}, base64_out)
      .optional_value({"--ansi"}, [&ansi](std::optional<std::string> code_page) { take_ansi_option(code_page, ansi); })
      .flag({"--verbose", "-v"}, verbose)
      .flag({"--json"}, json)
      .value({"--profile"}, profile_option)
      .value({"--batch"}, batch)
      .value({"--jobs", "-j"}, [&](std::string n) {
        parse_jobs(n);
        jobs_option = std::move(n);
      });
  if (!options.parse(args)) return 0;
  // The library's notices, and those of the core this tool lays invoices out
  // with (the logo's, the last-resort font's), which has a handler of its own.
  if (verbose) {
    SetNoticeHandler(print_notice);
    platform::set_notice_handler(print_notice);
  }
  have_output = std::find(single.begin(), single.end(), "--output") != single.end();
  if (base64_out) single.emplace_back("--base64");
  const platform::PdfProfile profile = pdf_profile(profile_option);

  if (batch) {
    if (!single.empty())
      throw CliError(kUsageError, "--batch takes every invoice from the manifest; " + single.front() +
                                      " cannot go with it (see nimbra pdf --help)");
    BatchOptions batch_options{*batch, std::max(1u, std::thread::hardware_concurrency()), ansi, json, profile};
    if (jobs_option) batch_options.threads = parse_jobs(*jobs_option);
    return run_batch(batch_options);
  }
  if (jobs_option) throw CliError(kUsageError, "--jobs is for --batch (see nimbra pdf --help)");
  if (json) throw CliError(kUsageError, "--json is for --batch (see nimbra pdf --help)");
  if (job.cfdi_file) {
    if (!job.header.empty() || !job.detail.empty() || job.importe_text || job.importe_file)
      throw CliError(kUsageError, "--cfdi takes the packets and the total in words from the CFDI; --header, --detail, "
                                  "--importe and --importe-file cannot go with it");
  } else if (job.header.empty() || job.detail.empty()) {
    throw CliError(kUsageError, "--header and --detail are required (see nimbra pdf --help)");
  }
  if (job.importe_text && job.importe_file) throw CliError(kUsageError, "give --importe or --importe-file, not both");
  if (have_output == base64_out) throw CliError(kUsageError, "give exactly one of -o OUT.pdf and --base64");
  if (base64_out) job.output = "-";
  if (!base64_out && job.output == "-" && ::isatty(STDOUT_FILENO) != 0)
    throw CliError(kUsageError, "a PDF is not written to a terminal: redirect standard output, or use -o FILE or --base64");
  refuse_output_over_input(job.output, job_inputs(job));

  const InvoiceOutcome outcome = make_invoice(job, ansi, base64_out, profile);
  for (const std::string& notice : outcome.notices) std::cerr << "nimbra pdf: " << notice << '\n';
  if (verbose && outcome.status == 0) print_font();
  if (outcome.status != 0) {
    std::cerr << "nimbra pdf: " << printable_text(outcome.message) << '\n';
    if (!outcome.hint.empty()) std::cerr << "nimbra pdf: " << outcome.hint << '\n';
  }
  return outcome.status;
}

}  // namespace nimbra::cli
