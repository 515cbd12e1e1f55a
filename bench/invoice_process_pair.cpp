// invoice_process_pair: the whole process, start to exit. Runs `nimbra pdf` on
// the bundled example (two pages, logo) and the reference programs
// (haru_invoice, cairo_invoice) on the same packets, logo and rasters, in
// turn, and prints each one's median wall-clock and CPU time and nimbra's over
// each reference's.
//   invoice_process_pair [--repetitions N] [--pages N] [--profile classic|compact]
//                        [--nimbra PATH] [--haru PATH] [--cairo PATH]
// --pages grows the detail to N pages (the last one half full); --profile is
// passed to nimbra pdf (its own default, compact, without it).
// The rasters the reference shows are taken once from nimbra's own PDF.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "invoice_example.h"

// Handed to posix_spawn so that the programs run in this process's environment.
extern char** environ;

namespace {

// One run's times in milliseconds; the CPU time is user plus system.
struct Timing {
  double wall_ms = 0;
  double cpu_ms = 0;
};

// Starts the command, waits for it and returns its times. The command must not be empty, and its
// first entry must be a path, since posix_spawn does not search PATH. A failed start or nonzero
// exit ends the benchmark, so no failed run enters the medians.
Timing run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  // The pointers refer to the strings in command, which outlive the spawn; the cast only meets the
  // signature of posix_spawn.
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end with a null pointer.
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "invoice_process_pair: cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, where getrusage with RUSAGE_CHILDREN would add up
  // all the earlier runs.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "invoice_process_pair: %s failed\n", argv[0]);
    std::exit(1);
  }
  const auto end = std::chrono::steady_clock::now();
  // For example, 1 s and 250000 µs give 1250 ms.
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return {std::chrono::duration<double, std::milli>(end - start).count(), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

// Sorts its own copy, so the caller's samples keep their order. Seven values give the one at index
// 3, four give the mean of those at 1 and 2. The list must not be empty, which the minimum of one
// repetition ensures.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check covers both a failed open and a failed write, as a stream that did not open stays in
  // its failed state.
  if (!out) {
    std::fprintf(stderr, "invoice_process_pair: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 7;
  int pages = 0;
  std::string profile;
  std::string nimbra = NIMBRA_CLI_PATH;
  std::string haru = HARU_INVOICE_PATH;
  std::string cairo = CAIRO_INVOICE_PATH;
  // Options come in pairs, and the bound guarantees that argv[i + 1] exists.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--repetitions") {
      // atoi gives 0 for text that is not a number; raising it to 1 keeps the sample lists from
      // being empty.
      repetitions = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--pages") {
      // At least 1 when given, so that 0 can go on meaning "use the bundled detail packet as it
      // is".
      pages = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--profile") {
      profile = argv[i + 1];
    } else if (option == "--nimbra") {
      nimbra = argv[i + 1];
    } else if (option == "--haru") {
      haru = argv[i + 1];
    } else if (option == "--cairo") {
      cairo = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: invoice_process_pair [--repetitions N] [--pages N] [--profile P] [--nimbra PATH] "
                   "[--haru PATH] [--cairo PATH]\n");
      return 64;
    }
  }

  // mkdtemp replaces the X's in place, so the string is a template before the call and the
  // directory's name after it.
  std::string pattern = (std::filesystem::temp_directory_path() / "nimbra-process-pair-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path work = pattern;
  const std::string ex = NIMBRA_EXAMPLES_DIR;

  const nimbra::bench::ExampleInvoice example = nimbra::bench::load_example_invoice();
  // Only the first page's images are used, in drawing order: the logo, the seal and the original
  // string. The logo is not written out, since the programs read it from its PNG file.
  const auto images = nimbra::bench::first_page_images(nimbra::bench::nimbra_example_pdf(example, 25));
  if (images.size() != 3) {
    std::fprintf(stderr, "invoice_process_pair: expected the logo and two rasters on page 1\n");
    return 1;
  }
  write_file(work / "seal.ppm", nimbra::bench::to_ppm(images[1]));
  write_file(work / "cadena.ppm", nimbra::bench::to_ppm(images[2]));

  std::string detail = ex + "/factura_conceptos.xml";
  // With --pages 3 the packet gets 3 * 20 - 10 = 50 rows. Whichever path is chosen here goes to
  // all three programs through inputs.
  if (pages > 0) {
    detail = (work / "detail.xml").string();
    write_file(detail, nimbra::bench::detail_with_rows(example.detail_packet, nimbra::bench::rows_for_pages(pages)));
  }
  const std::vector<std::string> inputs = {"--header", ex + "/factura_encabezado.xml", "--detail", detail,
                                           "--importe-file",
                                           ex + "/importe_con_letra.txt", "--logo", ex + "/logo.png"};
  // nimbra gets the original string as text under --cadena, whereas the references get a finished
  // raster under the same option. Their times therefore leave out the making of that picture.
  std::vector<std::string> ours = {nimbra, "pdf"};
  ours.insert(ours.end(), inputs.begin(), inputs.end());
  ours.insert(ours.end(), {"--cadena", ex + "/cadena.txt", "-o", (work / "nimbra.pdf").string()});
  if (!profile.empty()) ours.insert(ours.end(), {"--profile", profile});
  const std::vector<std::string> rasters = {"--seal", (work / "seal.ppm").string(), "--cadena",
                                            (work / "cadena.ppm").string()};
  std::vector<std::string> haru_command = {haru};
  haru_command.insert(haru_command.end(), inputs.begin(), inputs.end());
  haru_command.insert(haru_command.end(), rasters.begin(), rasters.end());
  haru_command.insert(haru_command.end(), {"-o", (work / "haru.pdf").string()});
  std::vector<std::string> cairo_command = {cairo};
  cairo_command.insert(cairo_command.end(), inputs.begin(), inputs.end());
  cairo_command.insert(cairo_command.end(), rasters.begin(), rasters.end());
  cairo_command.insert(cairo_command.end(), {"-o", (work / "cairo.pdf").string()});

  // What is run, where its PDF lands and the samples gathered so far.
  struct Program {
    const char* label;
    std::vector<std::string> command;
    std::filesystem::path output;
    std::vector<double> wall, cpu;
  };
  std::vector<Program> programs = {{"nimbra pdf", ours, work / "nimbra.pdf", {}, {}},
                                   {"haru_invoice (libharu)", haru_command, work / "haru.pdf", {}, {}},
                                   {"cairo_invoice (cairo)", cairo_command, work / "cairo.pdf", {}, {}}};
  // One untimed run each, then all in turn.
  for (const Program& p : programs) run(p.command);
  for (int i = 0; i < repetitions; ++i) {
    // Alternating the programs within each round spreads a slow change in machine load over all
    // three, instead of letting it fall on one.
    for (Program& p : programs) {
      const Timing t = run(p.command);
      p.wall.push_back(t.wall_ms);
      p.cpu.push_back(t.cpu_ms);
    }
  }
  std::printf("whole process, example invoice (%s, logo), %d runs each, medians:\n",
              pages > 0 ? (std::to_string(pages) + " pages").c_str() : "2 pages", repetitions);
  std::printf("%-28s %10s %10s %12s\n", "", "wall ms", "CPU ms", "PDF bytes");
  // The sizes are those of the files left by the last round, so this must come before the
  // directory is removed.
  for (const Program& p : programs)
    std::printf("%-28s %10.2f %10.2f %12ju\n", p.label, median(p.wall), median(p.cpu),
                static_cast<std::uintmax_t>(std::filesystem::file_size(p.output)));
  // The indexes follow the order of the list above: 0 is nimbra, 1 libharu, 2 cairo. A ratio below
  // 1 means nimbra took less time; 5 ms against 10 ms prints 0.500.
  const Program& n = programs[0];
  std::printf("%-28s %10.3f %10.3f\n", "ratio nimbra / libharu", median(n.wall) / median(programs[1].wall),
              median(n.cpu) / median(programs[1].cpu));
  std::printf("%-28s %10.3f %10.3f\n", "ratio nimbra / cairo", median(n.wall) / median(programs[2].wall),
              median(n.cpu) / median(programs[2].cpu));
  std::filesystem::remove_all(work);
  return 0;
}
