// first_call_pair: the first GenerarFacturaPDF of a fresh process against the
// second one of the same process. Each repetition starts a new process of
// this program (--child), which reads the example invoice's inputs from files
// the parent wrote (so that nothing of the library runs before the first
// call), times two identical calls and reports both on its standard output.
//   first_call_pair [--repetitions N] [--pages N]
// prints the medians of the first and the second call (CPU time of the
// process, wall-clock time, minor page faults) and the first over the second.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "invoice_example.h"
#include "nimbra.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Clocks {
  double cpu_ms = 0;
  double wall_ms = 0;
  double faults = 0;  // minor page faults of the process so far
};

double now_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Clocks now() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {now_ms(CLOCK_PROCESS_CPUTIME_ID), now_ms(CLOCK_MONOTONIC), static_cast<double>(usage.ru_minflt)};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "first_call_pair: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "first_call_pair: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// The child: two calls on the inputs in `folder`, their times on stdout as
// "first_cpu first_wall first_faults second_cpu second_wall second_faults".
int child(const fs::path& folder) {
  const std::string header = read_file(folder / "header.xml");
  const std::string detail = read_file(folder / "detail.xml");
  const std::string importe = read_file(folder / "importe.txt");
  const std::string cadena = read_file(folder / "cadena.txt");
  const std::string logo = read_file(folder / "logo.b64");
  Clocks times[3];
  times[0] = now();
  for (int call = 0; call < 2; ++call) {
    char* pdf = nullptr;
    int64_t length = 0;
    const char* message = GenerarFacturaPDF(header.c_str(), detail.c_str(), importe.c_str(), cadena.c_str(),
                                            logo.c_str(), static_cast<int64_t>(logo.size()), &pdf, &length);
    times[call + 1] = now();
    if (message == nullptr || *message != '\0' || length == 0) return 1;
  }
  for (int call = 0; call < 2; ++call)
    std::printf("%.4f %.4f %.0f ", times[call + 1].cpu_ms - times[call].cpu_ms,
                times[call + 1].wall_ms - times[call].wall_ms, times[call + 1].faults - times[call].faults);
  std::printf("\n");
  return 0;
}

// Runs one child and reads its six figures.
std::vector<double> run_child(const fs::path& folder) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string flag = "--child";
  std::string where = folder.string();
  char* argv[] = {self.data(), flag.data(), where.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "first_call_pair: cannot start %s\n", self.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "first_call_pair: the child failed\n");
    std::exit(1);
  }
  std::vector<double> figures(6);
  if (std::sscanf(output.c_str(), "%lf %lf %lf %lf %lf %lf", &figures[0], &figures[1], &figures[2], &figures[3],
                  &figures[4], &figures[5]) != 6) {
    std::fprintf(stderr, "first_call_pair: the child printed \"%s\"\n", output.c_str());
    std::exit(1);
  }
  return figures;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return child(argv[2]);
  int repetitions = 9;
  int pages = 1;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 < argc && option == "--repetitions") {
      repetitions = std::max(1, std::atoi(argv[i + 1]));
    } else if (i + 1 < argc && option == "--pages") {
      pages = std::max(1, std::atoi(argv[i + 1]));
    } else {
      std::fprintf(stderr, "usage: first_call_pair [--repetitions N] [--pages N]\n");
      return 64;
    }
  }

  std::string pattern = (fs::temp_directory_path() / "nimbra-first-call-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path work = pattern;
  const nimbra::bench::ExampleInvoice example = nimbra::bench::load_example_invoice();
  write_file(work / "header.xml", example.header_packet);
  write_file(work / "detail.xml",
             nimbra::bench::detail_with_rows(example.detail_packet, nimbra::bench::rows_for_pages(pages)));
  write_file(work / "importe.txt", example.importe_con_letra_ansi);
  write_file(work / "cadena.txt", example.cadena_original_ansi);
  write_file(work / "logo.b64", example.logo_base64);

  run_child(work);  // untimed: the files and the library in the page cache
  std::vector<double> first_cpu, first_wall, first_faults, second_cpu, second_wall, second_faults;
  for (int i = 0; i < repetitions; ++i) {
    const std::vector<double> f = run_child(work);
    first_cpu.push_back(f[0]);
    first_wall.push_back(f[1]);
    first_faults.push_back(f[2]);
    second_cpu.push_back(f[3]);
    second_wall.push_back(f[4]);
    second_faults.push_back(f[5]);
  }
  fs::remove_all(work);
  std::printf("GenerarFacturaPDF in a fresh process, example invoice (%d page%s, logo), %d processes, medians:\n",
              pages, pages == 1 ? "" : "s", repetitions);
  std::printf("%-28s %10s %10s %12s\n", "", "CPU ms", "wall ms", "page faults");
  std::printf("%-28s %10.3f %10.3f %12.0f\n", "first call", median(first_cpu), median(first_wall),
              median(first_faults));
  std::printf("%-28s %10.3f %10.3f %12.0f\n", "second call", median(second_cpu), median(second_wall),
              median(second_faults));
  std::printf("%-28s %10.3f %10.3f\n", "ratio first / second", median(first_cpu) / median(second_cpu),
              median(first_wall) / median(second_wall));
  return 0;
}
