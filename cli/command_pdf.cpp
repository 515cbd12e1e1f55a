#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/base64.h"
#include "cli_io.h"
#include "commands.h"
#include "nimbra.h"
#include "option_parser.h"
#include "platform/code_page.h"

namespace nimbra::cli {
namespace {

constexpr const char* kHelp =
    "usage: nimbra pdf --header FILE --detail FILE [--importe TEXT | --importe-file FILE]\n"
    "                  [--cadena FILE] [--logo FILE] (-o OUT.pdf | --base64)\n"
    "       nimbra pdf --batch MANIFEST [--jobs N]\n"
    "\n"
    "Lays out the printable invoice from its two XML data packets and writes the PDF.\n"
    "\n"
    "  --header FILE        header data packet (invoice, issuer, receiver, seal)\n"
    "  --detail FILE        detail data packet (one row per invoice line)\n"
    "  --importe TEXT       the total in words, as printed\n"
    "  --importe-file FILE  the same from a file (one trailing line ending dropped)\n"
    "  --cadena FILE        the original string printed under the seal\n"
    "  --logo FILE          a logo picture (PNG, JPEG, GIF, WMF/EMF, ICO, TIFF, WebP, BMP)\n"
    "  -o, --output OUT     write the PDF to OUT (\"-\" for standard output)\n"
    "  --base64             print the PDF as Base64 text instead\n"
    "  --ansi               text files are in the ANSI code page, not UTF-8\n"
    "\n"
    "Input limits: 64 MiB for each data packet and for the logo, 16 MiB for the\n"
    "original string and for the manifest, 1 MiB for the total in words. A\n"
    "larger input fails the invoice (the manifest: exit status 66). Outputs are\n"
    "written to a new file that then replaces OUT; a symlink at OUT is replaced,\n"
    "its target left alone.\n"
    "\n"
    "Batch mode, for month-end runs: MANIFEST has one invoice per line, fields\n"
    "separated by tabs:  HEADER  DETAIL  OUTPUT  [IMPORTE-FILE  [CADENA-FILE  [LOGO]]]\n"
    "(\"-\" for an absent optional field; paths relative to the manifest; blank\n"
    "lines and lines starting with # are skipped). Invoices run on N threads\n"
    "(default: the number of processors); a progress bar goes to stderr when it\n"
    "is a terminal. Every invoice that can be made is written; the exit status\n"
    "is 1 when any failed, and the failed ones are listed.\n";

struct Job {
  std::string header, detail, output;
  std::optional<std::string> importe_text, importe_file, cadena_file, logo_file;
  std::size_t line = 0;
};

std::string host_text(std::string text, bool ansi) {
  if (ansi) return text;
  if (!platform::is_valid_utf8(text)) throw CliError(kUsageError, "text is not valid UTF-8 (use --ansi)");
  return platform::utf16_to_ansi(platform::utf8_to_utf16(text));
}

// Makes one invoice; returns the failure's message, or nothing on success.
std::optional<std::string> make_invoice(const Job& job, bool ansi, bool base64_out) {
  try {
    const std::string header = read_input(job.header, kPacketLimit);
    const std::string detail = read_input(job.detail, kPacketLimit);
    std::string importe = job.importe_text.value_or("");
    if (job.importe_file) {
      importe = read_input(*job.importe_file, kAmountInWordsLimit);
      drop_one_line_ending(importe);
    }
    std::string cadena;
    if (job.cadena_file) {
      cadena = read_input(*job.cadena_file, kOriginalStringLimit);
      drop_one_line_ending(cadena);
    }
    importe = host_text(importe, ansi);
    cadena = host_text(cadena, ansi);
    std::string logo;
    if (job.logo_file) logo = codec::EncodeBase64Text(read_input(*job.logo_file, kLogoLimit));

    char* pdf = nullptr;
    int64_t length = 0;
    char* message = GenerarFacturaPDF(header.c_str(), detail.c_str(), importe.c_str(), cadena.c_str(),
                                      logo.empty() ? nullptr : logo.c_str(), static_cast<int64_t>(logo.size()),
                                      &pdf, &length);
    if (message == nullptr) {
      char* reason = nullptr;
      GetExceptionMessage(&reason);
      return std::string(reason != nullptr && *reason ? reason : "unknown failure");
    }
    if (*message != '\0') return platform::utf16_to_utf8(platform::ansi_to_utf16(message));
    const std::string_view text(pdf, static_cast<std::size_t>(length));
    if (base64_out) {
      write_output(job.output, std::string(text) + "\n", false);
    } else {
      write_output(job.output, codec::DecodeBase64Text(text), false);
    }
    return std::nullopt;
  } catch (const CliError& e) {
    return std::string(e.what());
  }
}

std::string resolve(const std::filesystem::path& base, const std::string& path) {
  if (path.empty() || path == "-" || std::filesystem::path(path).is_absolute()) return path;
  return (base / path).string();
}

std::vector<Job> read_manifest(const std::string& manifest) {
  const std::string text = read_input(manifest, kManifestLimit);
  const std::filesystem::path base = manifest == "-" ? std::filesystem::path(".")
                                                     : std::filesystem::path(manifest).parent_path();
  std::vector<Job> jobs;
  std::istringstream lines(text);
  std::string line;
  std::size_t number = 0;
  while (std::getline(lines, line)) {
    ++number;
    drop_one_line_ending(line);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const auto tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 3 || fields.size() > 6)
      throw CliError(kUsageError, manifest + ":" + std::to_string(number) +
                                      ": expected HEADER, DETAIL, OUTPUT and up to three optional fields, by tabs");
    Job job;
    job.line = number;
    job.header = resolve(base, fields[0]);
    job.detail = resolve(base, fields[1]);
    job.output = resolve(base, fields[2]);
    auto optional = [&](std::size_t i) -> std::optional<std::string> {
      if (i >= fields.size() || fields[i].empty() || fields[i] == "-") return std::nullopt;
      return resolve(base, fields[i]);
    };
    job.importe_file = optional(3);
    job.cadena_file = optional(4);
    job.logo_file = optional(5);
    jobs.push_back(std::move(job));
  }
  return jobs;
}

void draw_progress(std::size_t done, std::size_t total, std::size_t failed) {
  constexpr int width = 40;
  const int filled = total == 0 ? width : static_cast<int>(done * width / total);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '-');
  std::cerr << "\r[" << bar << "] " << done << "/" << total;
  if (failed) std::cerr << " (" << failed << " failed)";
  std::cerr << std::flush;
}

int run_batch(const std::string& manifest, unsigned jobs_wanted, bool ansi) {
  const std::vector<Job> jobs = read_manifest(manifest);
  const unsigned threads =
      std::max(1u, std::min<unsigned>(jobs_wanted, static_cast<unsigned>(std::max<std::size_t>(jobs.size(), 1))));
  const bool progress = isatty(STDERR_FILENO) != 0;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::size_t done = 0;
  std::vector<std::pair<std::size_t, std::string>> failures;
  auto worker = [&] {
    for (std::size_t i; (i = next++) < jobs.size();) {
      auto failure = make_invoice(jobs[i], ansi, false);
      std::lock_guard lock(mutex);
      ++done;
      if (failure) failures.emplace_back(i, *failure);
      if (progress) draw_progress(done, jobs.size(), failures.size());
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (auto& thread : pool) thread.join();
  if (progress) std::cerr << '\n';

  std::sort(failures.begin(), failures.end());
  for (const auto& [index, message] : failures)
    std::cerr << "nimbra pdf: " << manifest << ":" << jobs[index].line << ": " << jobs[index].output << ": "
              << message << '\n';
  std::cerr << "nimbra pdf: " << jobs.size() - failures.size() << " of " << jobs.size() << " invoices written";
  if (!failures.empty()) std::cerr << ", " << failures.size() << " failed";
  std::cerr << '\n';
  return failures.empty() ? 0 : 1;
}

}  // namespace

int run_pdf(std::span<char* const> args) {
  Job job;
  std::optional<std::string> batch;
  bool base64_out = false, ansi = false, have_output = false;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  OptionParser options("pdf", kHelp);
  options.value({"--header"}, job.header)
      .value({"--detail"}, job.detail)
      .value({"--importe"}, job.importe_text)
      .value({"--importe-file"}, job.importe_file)
      .value({"--cadena"}, job.cadena_file)
      .value({"--logo"}, job.logo_file)
      .value({"--output", "-o"},
             [&](std::string path) {
               job.output = std::move(path);
               have_output = true;
             })
      .flag({"--base64"}, base64_out)
      .flag({"--ansi"}, ansi)
      .value({"--batch"}, batch)
      .value({"--jobs", "-j"}, [&](const std::string& n) {
        try {
          const long parsed = std::stol(n);
          if (parsed < 1 || parsed > 1024) throw std::out_of_range(n);
          jobs = static_cast<unsigned>(parsed);
        } catch (const std::exception&) {
          throw CliError(kUsageError, "--jobs takes a number from 1 to 1024");
        }
      });
  if (!options.parse(args)) return 0;
  if (batch) return run_batch(*batch, jobs, ansi);
  if (job.header.empty() || job.detail.empty())
    throw CliError(kUsageError, "--header and --detail are required (see nimbra pdf --help)");
  if (job.importe_text && job.importe_file) throw CliError(kUsageError, "give --importe or --importe-file, not both");
  if (have_output == base64_out) throw CliError(kUsageError, "give exactly one of -o OUT.pdf and --base64");
  if (base64_out) job.output = "-";
  if (auto failure = make_invoice(job, ansi, base64_out)) {
    std::cerr << "nimbra pdf: " << *failure << '\n';
    return 1;
  }
  return 0;
}

}  // namespace nimbra::cli
