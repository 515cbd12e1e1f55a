#include "pdf_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "batch_manifest.h"
#include "cli_io.h"
#include "commands.h"
#include "interrupt.h"
#include "invoice_job.h"
#include "json_text.h"
#include "output_file.h"
#include "platform/code_page.h"
#include "progress_bar.h"

namespace nimbra::cli {
namespace {

namespace fs = std::filesystem;

using Problem = ManifestProblem;

std::vector<InvoiceJob> read_manifest(const std::string& manifest, std::vector<Problem>& problems) {
  const std::string text = read_input(manifest, kManifestLimit);
  const std::string base = manifest == "-" ? std::string(".") : fs::path(manifest).parent_path().string();
  Manifest parsed = parse_manifest(text, base);
  problems = std::move(parsed.problems);
  return std::move(parsed.jobs);
}

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> file_id(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

std::string describe_errno() { return std::strerror(errno); }

// Why the input cannot be read, or nothing.
std::optional<Problem> input_problem(std::size_t line, const std::string& input) {
  if (input.empty() || input == "-") return Problem{line, kUsageError, "an input must be a file, not \"" + input + "\""};
  struct stat info {};
  if (::stat(input.c_str(), &info) != 0) return Problem{line, kNoInput, "cannot open " + shown_path(input) + ": " + describe_errno()};
  if (S_ISDIR(info.st_mode)) return Problem{line, kNoInput, shown_path(input) + " is a folder"};
  if (::access(input.c_str(), R_OK) != 0) return Problem{line, kNoInput, "cannot read " + shown_path(input) + ": " + describe_errno()};
  return std::nullopt;
}

std::optional<Problem> output_folder_problem(std::size_t line, const std::string& output) {
  if (output.empty() || output == "-")
    return Problem{line, kUsageError, "the output must be a file, not \"" + output + "\""};
  struct stat info {};
  if (::stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return Problem{line, kCannotCreate, shown_path(output) + " is a folder"};
  const fs::path parent = fs::path(output).parent_path();
  const std::string folder = parent.empty() ? "." : parent.string();
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return Problem{line, kCannotCreate, "no folder " + shown_path(folder) + " for the output " + shown_path(output)};
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return Problem{line, kCannotCreate, "cannot write to the folder " + shown_path(folder) + ": " + describe_errno()};
  return std::nullopt;
}

// One name for every spelling of a path: "a/./b.pdf", "a/b.pdf" and a path
// through a symlinked folder are the same output.
std::string output_key(const std::string& output) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(output, error), error);
  return error ? fs::absolute(output).lexically_normal().string() : canonical.string();
}

// Everything that would stop the batch from doing what its manifest says,
// found before anything is made: inputs that cannot be read, outputs without
// a folder, two lines with one output, an output that is an input.
void check_manifest(const std::string& manifest, const std::vector<InvoiceJob>& jobs, std::vector<Problem>& problems) {
  std::map<FileId, std::pair<std::size_t, std::string>> inputs;
  if (manifest != "-")
    if (const auto id = file_id(manifest)) inputs.emplace(*id, std::pair{0, manifest});
  for (const InvoiceJob& job : jobs)
    for (const std::string& input : job_inputs(job))
      if (const auto id = file_id(input)) inputs.emplace(*id, std::pair{job.line, input});

  std::map<std::string, std::size_t> outputs;
  std::map<FileId, std::size_t> existing_outputs;
  for (const InvoiceJob& job : jobs) {
    for (const std::string& input : job_inputs(job))
      if (auto problem = input_problem(job.line, input)) problems.push_back(*problem);
    if (auto problem = output_folder_problem(job.line, job.output)) {
      problems.push_back(*problem);
      continue;
    }
    const auto [named, fresh_name] = outputs.emplace(output_key(job.output), job.line);
    const auto id = file_id(job.output);
    std::optional<std::size_t> earlier;
    if (!fresh_name) earlier = named->second;
    if (id) {
      const auto [same, fresh_file] = existing_outputs.emplace(*id, job.line);
      if (!fresh_file && !earlier) earlier = same->second;
    }
    if (earlier)
      problems.push_back({job.line, kUsageError,
                          shown_path(job.output) + " is also the output of line " + std::to_string(*earlier) +
                              "; one would overwrite the other"});
    if (id)
      if (const auto input = inputs.find(*id); input != inputs.end())
        problems.push_back({job.line, kUsageError,
                            "the output " + shown_path(job.output) + " is the input " + shown_path(input->second.second) +
                                (input->second.first == 0 ? std::string(" (the manifest)")
                                                          : " of line " + std::to_string(input->second.first)) +
                                ": it would be overwritten"});
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem& a, const Problem& b) { return a.line < b.line; });
}

enum class JobState { not_started, written, failed, interrupted };

struct JobResult {
  JobState state = JobState::not_started;
  InvoiceOutcome outcome;
  long long milliseconds = 0;
};

const char* state_name(JobState state) {
  switch (state) {
    case JobState::written: return "written";
    case JobState::failed: return "failed";
    case JobState::interrupted: return "interrupted";
    case JobState::not_started: break;
  }
  return "not started";
}

struct Summary {
  std::size_t written = 0, failed = 0;
  bool interrupted = false;
};

std::string json_summary(const std::string& manifest, const std::vector<InvoiceJob>& jobs,
                         const std::vector<JobResult>& results, const Summary& summary,
                         const std::vector<Problem>& problems) {
  std::string out = "{\"manifest\":" + json_string(manifest) + ",\"invoices\":" + std::to_string(jobs.size()) +
                    ",\"written\":" + std::to_string(summary.written) + ",\"failed\":" + std::to_string(summary.failed) +
                    ",\"interrupted\":" + (summary.interrupted ? "true" : "false");
  // A refused manifest: why, line by line; no invoice was started.
  if (!problems.empty()) {
    out += ",\"refused\":true,\"problems\":[";
    for (std::size_t i = 0; i < problems.size(); ++i)
      out += std::string(i == 0 ? "\n" : ",\n") + "{\"line\":" + std::to_string(problems[i].line) +
             ",\"status\":" + std::to_string(problems[i].status) + ",\"message\":" + json_string(problems[i].message) +
             "}";
    out += "\n]";
  }
  out += ",\"results\":[";
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const JobResult& r = results[i];
    std::string message = r.outcome.message;
    if (!r.outcome.hint.empty()) message += "; " + r.outcome.hint;
    for (const std::string& notice : r.outcome.notices) message += (message.empty() ? "" : "; ") + notice;
    out += std::string(i == 0 ? "\n" : ",\n") + "{\"line\":" + std::to_string(jobs[i].line) +
           ",\"output\":" + json_string(jobs[i].output) + ",\"status\":\"" + state_name(r.state) + "\",\"message\":" +
           json_string(message) + ",\"bytes\":" + std::to_string(r.outcome.bytes) +
           ",\"ms\":" + std::to_string(r.milliseconds) + "}";
  }
  return out + "\n]}\n";
}

// The workers of a batch. Each takes the next invoice until none is left or
// an interrupt came. A worker that cannot be started is not waited for:
// those that started do the work. The destructor joins every one, so no
// thread is ever destroyed while it runs.
class WorkerPool {
 public:
  template <typename Work>
  WorkerPool(unsigned wanted, Work work) {
    threads_.reserve(wanted);
    for (unsigned t = 0; t < wanted; ++t) {
      try {
        threads_.emplace_back([this, work] {
          work();
          const std::lock_guard lock(mutex_);
          ++finished_;
          all_finished_.notify_all();
        });
      } catch (const std::exception& e) {
        failure_ = e.what();
        break;
      }
    }
  }
  ~WorkerPool() { wait(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t started() const noexcept { return threads_.size(); }
  // Why fewer than wanted could start; empty when all did.
  const std::string& failure() const noexcept { return failure_; }

  // Waits for every worker. After an interrupt each is signalled in turn,
  // so that one blocked in a read or an open (a FIFO without a writer or
  // reader) gets EINTR; signalled again until all are done, since a worker
  // may only have been about to block.
  void wait() {
    {
      std::unique_lock lock(mutex_);
      while (finished_ < threads_.size()) {
        if (interrupt_requested())
          for (auto& thread : threads_) ::pthread_kill(thread.native_handle(), SIGINT);
        all_finished_.wait_for(lock, std::chrono::milliseconds(100));
      }
    }
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }

 private:
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable all_finished_;
  std::size_t finished_ = 0;
  std::string failure_;
};

// A batch makes invoice after invoice of about the same size on every
// thread. By default the C library hands the large blocks an invoice frees
// back to the kernel (unmapped, or trimmed off the heap's top), and the next
// invoice takes fresh zeroed pages again: a page fault every 4 KiB (about 600
// an invoice) and, for an unmapping, every worker's processor interrupted to
// flush its address cache. Kept in the allocator, the memory serves the next
// invoice; the batch holds at most what its threads used at once.
void keep_freed_memory_for_the_next_invoice() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the C library takes
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

}  // namespace

int run_batch(const BatchOptions& options) {
  // From the start, so that an early Ctrl-C also ends with the summary; and
  // without restarting reads, so that a read or open that waits for a FIFO
  // or a stalled producer ends with the signal.
  const InterruptScope interrupts(false);
  std::vector<Problem> problems;
  std::vector<InvoiceJob> jobs;
  try {
    jobs = read_manifest(options.manifest, problems);
  } catch (const CliError& e) {
    if (e.status() != kInterrupted || !interrupt_requested()) throw;
    std::cerr << "nimbra pdf: interrupted: 0 of 0 written\n";
    if (options.json) write_output("-", json_summary(options.manifest, {}, {}, Summary{0, 0, true}, {}), false);
    return kInterrupted;
  }
  check_manifest(options.manifest, jobs, problems);
  const std::string shown_manifest = printable_text(options.manifest);
  if (!problems.empty()) {
    for (const Problem& problem : problems)
      std::cerr << "nimbra pdf: " << shown_manifest << ":" << problem.line << ": " << printable_text(problem.message)
                << '\n';
    std::cerr << "nimbra pdf: " << shown_manifest << ": " << problems.size()
              << (problems.size() == 1 ? " problem" : " problems") << "; no invoice was made\n";
    if (options.json)
      write_output("-", json_summary(options.manifest, jobs, std::vector<JobResult>(jobs.size()), {}, problems), false);
    return problems.front().status;
  }

  const unsigned threads = static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(options.threads, jobs.size())));
  keep_freed_memory_for_the_next_invoice();
  std::optional<ProgressBar> bar;
  if (::isatty(STDERR_FILENO) != 0) bar.emplace(STDERR_FILENO);
  std::vector<JobResult> results(jobs.size());
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  Summary summary;
  if (bar) bar->draw(0, jobs.size(), 0);
  auto worker = [&] {
    // No new invoice after an interrupt; one that has started is finished
    // unless it waits for an input or an output that never comes.
    while (!interrupt_requested()) {
      const std::size_t i = next++;
      if (i >= jobs.size()) return;
      const auto start = std::chrono::steady_clock::now();
      InvoiceOutcome outcome;
      try {
        outcome = make_invoice(jobs[i], options.ansi, false, options.profile);
      } catch (const std::exception& e) {
        outcome = {kInternalError, e.what(), {}, 0};
      }
      const auto took = std::chrono::steady_clock::now() - start;
      const std::lock_guard lock(mutex);
      JobResult& result = results[i];
      result.state = outcome.status == 0               ? JobState::written
                     : outcome.status == kInterrupted ? JobState::interrupted
                                                      : JobState::failed;
      result.outcome = std::move(outcome);
      result.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
      if (result.state == JobState::written) ++summary.written;
      if (result.state == JobState::failed) ++summary.failed;
      if (bar) bar->draw(summary.written + summary.failed, jobs.size(), summary.failed);
    }
  };
  std::string pool_failure;
  std::size_t started = 0;
  {
    WorkerPool pool(threads, worker);
    started = pool.started();
    pool_failure = pool.failure();
    if (started != 0 && started < threads) {
      const std::lock_guard lock(mutex);
      if (bar) bar->finish();
      std::cerr << "nimbra pdf: started " << started << " of " << threads << " worker threads (" << pool_failure
                << "); the batch goes on with " << started << '\n';
      if (bar) bar->draw(summary.written + summary.failed, jobs.size(), summary.failed);
    }
  }
  if (bar) bar->finish();
  if (started == 0) {
    std::cerr << "nimbra pdf: cannot start a worker thread: " << pool_failure << "; no invoice was made\n";
    if (options.json) write_output("-", json_summary(options.manifest, jobs, results, summary, {}), false);
    return kInternalError;
  }

  summary.interrupted = interrupt_requested();
  // Invoices that failed the same way are one line: a month's run with one
  // wrong logo would otherwise scroll its one cause past a thousand times.
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> causes;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (results[i].state == JobState::failed)
      causes[{results[i].outcome.message, results[i].outcome.hint}].push_back(i);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    for (const std::string& notice : results[i].outcome.notices)
      std::cerr << "nimbra pdf: " << options.manifest << ":" << jobs[i].line << ": " << notice << '\n';
    if (results[i].state != JobState::failed) continue;
    const std::vector<std::size_t>& same = causes[{results[i].outcome.message, results[i].outcome.hint}];
    if (same.size() > 1) {
      if (same.front() != i) continue;
      std::cerr << "nimbra pdf: " << shown_path(options.manifest) << ": " << same.size()
                << " invoices failed: " << printable_text(results[i].outcome.message) << " (first: line "
                << jobs[i].line << ")\n";
      if (!results[i].outcome.hint.empty())
        std::cerr << "nimbra pdf: " << printable_text(results[i].outcome.hint) << '\n';
      continue;
    }
    const std::string where = "nimbra pdf: " + shown_manifest + ":" + std::to_string(jobs[i].line) + ": ";
    std::cerr << where << shown_path(jobs[i].output) << ": " << printable_text(results[i].outcome.message) << '\n';
    if (!results[i].outcome.hint.empty()) std::cerr << where << printable_text(results[i].outcome.hint) << '\n';
  }
  std::cerr << "nimbra pdf: " << (summary.interrupted ? "interrupted: " : "") << summary.written << " of "
            << jobs.size() << (summary.interrupted ? " written" : " invoices written");
  if (summary.failed != 0) std::cerr << ", " << summary.failed << " failed";
  std::cerr << '\n';
  if (options.json) write_output("-", json_summary(options.manifest, jobs, results, summary, {}), false);
  if (summary.interrupted) return kInterrupted;
  return summary.failed == 0 ? 0 : kInvoiceFailed;
}

}  // namespace nimbra::cli
