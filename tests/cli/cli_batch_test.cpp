// nimbra pdf --batch: the manifest checked whole before any invoice, the
// options it refuses, interrupts, the --json summary and the progress bar.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../invoice/invoice_packets.h"
#include "cli_processes.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::test {
namespace {

namespace fs = std::filesystem;

CommandResult nimbra(std::vector<std::string> args) {
  args.insert(args.begin(), NIMBRA_CLI_PATH);
  return run_command(args);
}

// Run in `folder`, so that the manifest's paths are shown as written.
CommandResult nimbra_in(const TempDir& folder, std::vector<std::string> args) {
  args.insert(args.begin(), {"sh", "-c", "cd \"$0\" && exec \"$@\"", folder.path().string(), NIMBRA_CLI_PATH});
  return run_command(args);
}

std::vector<std::string> pdfs_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".pdf") names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder with packets, an empty folder out/ and room for manifests.
struct BatchFolder {
  TempDir dir;
  BatchFolder() {
    dir.write("h.xml", header_packet());
    dir.write("d.xml", detail_packet(1));
    fs::create_directory(dir.file("out"));
  }
  std::string manifest(const std::string& text) const { return dir.write("batch.tsv", text); }
};

// The minor page faults of a whole run of the tool (its output to /dev/null).
long page_faults_of(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_minflt;
}

// Each invoice of a batch reuses the memory the one before it freed, instead
// of faulting in fresh zeroed pages (about 250 faults an invoice before).
TEST(CliBatch, InvoicesReuseTheMemoryOfTheOneBefore) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator keeps freed memory in quarantine, not for the next invoice";
#endif
  BatchFolder b;
  b.dir.write("long.xml", detail_packet(40));
  b.dir.write("cadena.txt", std::string(600, 'x') + "\n");
  const auto faults = [&](int invoices) {
    std::string text;
    for (int i = 0; i < invoices; ++i)
      text += b.dir.file("h.xml") + "\t" + b.dir.file("long.xml") + "\t" + b.dir.file("out/" + std::to_string(i) + ".pdf") +
              "\t-\t" + b.dir.file("cadena.txt") + "\n";
    const std::string manifest = b.dir.write("batch-" + std::to_string(invoices) + ".tsv", text);
    return page_faults_of({NIMBRA_CLI_PATH, "pdf", "--batch", manifest, "--jobs", "1", "--profile", "classic"});
  };
  const long few = faults(3), many = faults(15);
  ASSERT_GT(few, 0);
  ASSERT_GT(many, 0);
  EXPECT_LT((many - few) / 12, 50) << few << " faults for 3 invoices, " << many << " for 15";
}

TEST(CliBatch, AManifestWithAProblemMakesNoInvoice) {
  struct Case {
    std::string line2;  // line 1 is a good invoice, line 3 another one
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"missing.xml\td.xml\tout/2.pdf", 66, "batch.tsv:2: cannot open \"missing.xml\": No such file or directory"},
      {"h.xml\td.xml\tout/2.pdf\tout", 66, "batch.tsv:2: \"out\" is a folder"},
      {"h.xml\td.xml\tno-folder/2.pdf", 73, "batch.tsv:2: no folder \"no-folder\" for the output \"no-folder/2.pdf\""},
      {"h.xml\td.xml\tout", 73, "batch.tsv:2: \"out\" is a folder"},
      {"h.xml\td.xml\tout/1.pdf", 64, "batch.tsv:2: \"out/1.pdf\" is also the output of line 1; one would overwrite the other"},
      {"h.xml\td.xml\t./out/../out/1.pdf", 64, "batch.tsv:2: \"./out/../out/1.pdf\" is also the output of line 1"},
      {"h.xml\td.xml\tbatch.tsv", 64, "batch.tsv:2: the output \"batch.tsv\" is the input \"batch.tsv\" (the manifest)"},
      {"h.xml\td.xml\t-", 64, "batch.tsv:2: the output must be a file, not \"-\""},
      {"-\td.xml\tout/2.pdf", 64, "batch.tsv:2: an input must be a file, not \"-\""},
      {"h.xml\td.xml", 64, "batch.tsv:2: expected HEADER, DETAIL, OUTPUT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line2);
    const BatchFolder folder;
    folder.manifest("h.xml\td.xml\tout/1.pdf\n" + c.line2 + "\nh.xml\td.xml\tout/3.pdf\n");
    const CommandResult r = nimbra_in(folder.dir, {"pdf", "--batch", "batch.tsv"});
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("batch.tsv: 1 problem; no invoice was made\n"), std::string::npos) << r.err;
    EXPECT_EQ(pdfs_in(folder.dir.path()), std::vector<std::string>{});
  }

  // Every problem is named; the status is that of the first.
  const BatchFolder folder;
  folder.manifest(
      "h.xml\td.xml\tno-folder/1.pdf\n"
      "missing.xml\td.xml\tout/2.pdf\n"
      "h.xml\td.xml\tout/3.pdf\n"
      "h.xml\td.xml\tout/3.pdf\n");
  const CommandResult r = nimbra_in(folder.dir, {"pdf", "--batch", "batch.tsv"});
  EXPECT_EQ(r.exit_status, 73);
  const std::regex lines(":1: no folder[^\n]*\n[^\n]*:2: cannot open \"missing.xml\"[^\n]*\n[^\n]*:4: \"out/3.pdf\" is also the "
                         "output of line 3[^\n]*\n[^\n]*3 problems; no invoice was made\n");
  EXPECT_TRUE(std::regex_search(r.err, lines)) << r.err;
  EXPECT_EQ(pdfs_in(folder.dir.path()), std::vector<std::string>{});
}

// Invoices that fail the same way are one line with their count and the
// first one's line; a failure of its own keeps its line; a byte order mark in
// front of the manifest is no part of its first path.
TEST(CliBatch, IdenticalFailuresAreOneLine) {
  const BatchFolder folder;
  folder.dir.write("logo.txt", "not a picture");
  folder.manifest(
      "\xEF\xBB\xBFh.xml\td.xml\tout/1.pdf\n"
      "d.xml\td.xml\tout/2.pdf\n"
      "h.xml\td.xml\tout/3.pdf\t-\t-\tlogo.txt\n"
      "d.xml\td.xml\tout/4.pdf\n"
      "d.xml\td.xml\tout/5.pdf\n");
  const CommandResult r = nimbra_in(folder.dir, {"pdf", "--batch", "batch.tsv", "--jobs", "2"});
  EXPECT_EQ(r.exit_status, 65);
  EXPECT_EQ(pdfs_in(folder.dir.path()), std::vector<std::string>{"out/1.pdf"});
  EXPECT_NE(r.err.find("nimbra pdf: \"batch.tsv\": 3 invoices failed: cdsFactura: Field 'Emisor_RazonSocial' not found "
                       "(first: line 2)\n"
                       "nimbra pdf: the header packet looks like a detail packet: were --header and --detail swapped?\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("nimbra pdf: batch.tsv:3: \"out/3.pdf\": the logo \"logo.txt\" is not a picture nimbra reads"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(":4:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1 of 5 invoices written, 4 failed\n"), std::string::npos) << r.err;
}

TEST(CliBatch, OptionsOfOneInvoiceDoNotGoWithABatch) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"pdf", "--batch", "m.tsv", "-o", "x.pdf"}, "--output cannot go with it"},
      {{"pdf", "--header", "h.xml", "--batch", "m.tsv"}, "--header cannot go with it"},
      {{"pdf", "--batch", "m.tsv", "--detail", "d.xml"}, "--detail cannot go with it"},
      {{"pdf", "--batch", "m.tsv", "--logo", "l.png"}, "--logo cannot go with it"},
      {{"pdf", "--batch", "m.tsv", "--importe", "UNO"}, "--importe cannot go with it"},
      {{"pdf", "--batch", "m.tsv", "--base64"}, "--base64 cannot go with it"},
      {{"pdf", "--header", "h.xml", "--detail", "d.xml", "-o", "x.pdf", "--jobs", "2"}, "--jobs is for --batch"},
      {{"pdf", "--header", "h.xml", "--detail", "d.xml", "-o", "x.pdf", "--json"}, "--json is for --batch"},
      {{"pdf", "--batch", "m.tsv", "--jobs", "2x"}, "--jobs takes a number from 1 to 1024"},
  };
  for (const auto& [args, message] : cases) {
    const CommandResult r = nimbra(args);
    EXPECT_EQ(r.exit_status, 64) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
}

std::size_t pdf_count(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".pdf";
  return count;
}

// Ctrl-C (and twice SIGTERM) at random moments of a running batch. Two
// invoices of each manifest read their header from FIFOs that nobody writes,
// and more invoices follow them, so however fast the machine, invoices are
// still to be made when the signal comes, and the run cannot end before it.
// The signal ends the two waits; the run starts no further invoice, finishes
// those running, says how many it wrote and exits with 130; every output
// present is a whole PDF and nothing else is left in the folder.
TEST(CliBatch, InterruptedRunsLeaveOnlyCompletePdfs) {
  if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const BatchFolder folder;
  const std::string holds[] = {folder.dir.file("hold-0.xml"), folder.dir.file("hold-1.xml")};
  for (const std::string& hold : holds) ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0) << hold;
  constexpr int kAfterHolds = 40;
  std::mt19937 random(std::random_device{}());
  for (int run = 0; run < 22; ++run) {
    const int signal_number = run < 20 ? SIGINT : SIGTERM;
    // `before` invoices ahead of the held two; the signal once `signal_at`
    // of them are written (at least one: before the first output the signal
    // may come ahead of the handler, while the process is still starting).
    const int before = std::uniform_int_distribution<int>(1, 24)(random);
    const int signal_at = std::uniform_int_distribution<int>(1, before)(random);
    const int total = before + 2 + kAfterHolds;
    SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(signal_number) + " once " +
                 std::to_string(signal_at) + " of the " + std::to_string(before) + " invoices before the held ones are written");
    std::string text;
    for (int i = 0; i < total; ++i) {
      const int held = i - before;
      text += (held == 0 || held == 1 ? "hold-" + std::to_string(held) + ".xml" : std::string("h.xml")) + "\td.xml\tout/" +
              std::to_string(i) + ".pdf\n";
    }
    const std::string manifest = folder.manifest(text);
    fs::remove_all(folder.dir.file("out"));
    fs::create_directory(folder.dir.file("out"));

    BackgroundProcess batch({NIMBRA_CLI_PATH, "pdf", "--batch", manifest, "--jobs", "2"}, folder.dir.file("stdout"),
                            folder.dir.file("stderr"));
    // Bounds on waiting for the process, should it misbehave; never reached
    // by one that works, however slow the machine.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::optional<int> status;
    while (pdf_count(folder.dir.file("out")) < static_cast<std::size_t>(signal_at) && !(status = batch.try_wait()) &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(status) << "the batch ended before the signal: " << read_file(folder.dir.file("stderr"));
    batch.signal(signal_number);
    while (!(status = batch.try_wait()) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(status) << "the batch did not end within two minutes of the signal: a wait for an input was not "
                           "ended by it";
    EXPECT_EQ(*status, 130);
    const std::string err = read_file(folder.dir.file("stderr"));
    const std::regex summary("nimbra pdf: interrupted: ([0-9]+) of " + std::to_string(total) +
                             " written(, ([0-9]+) failed)?\n$");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(err, match, summary)) << err;
    const std::size_t written = std::stoul(match[1]);
    const std::size_t failed = match[3].matched ? std::stoul(match[3]) : 0;
    // Nothing after the held invoices can have started, and they cannot
    // have been written.
    EXPECT_LE(written + failed, static_cast<std::size_t>(before)) << err;
    EXPECT_GE(written, static_cast<std::size_t>(signal_at)) << err;

    std::vector<std::string> present;
    for (const auto& entry : fs::directory_iterator(folder.dir.file("out"))) present.push_back(entry.path().string());
    EXPECT_EQ(present.size(), written);
    for (const auto& path : present) EXPECT_EQ(fs::path(path).extension(), ".pdf") << path;
    // Four checks at a time; xargs fails when one of them does.
    std::vector<std::string> check{"sh", "-c", "printf '%s\\0' \"$@\" | xargs -0 -r -n 1 -P 4 qpdf --check >/dev/null",
                                   "sh"};
    check.insert(check.end(), present.begin(), present.end());
    const CommandResult checked = run_command(check);
    EXPECT_EQ(checked.exit_status, 0) << checked.err;
  }
}

TEST(CliBatch, JsonSummaryHasARecordForEveryInvoice) {
  if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  const BatchFolder folder;
  const std::string manifest = folder.manifest(
      "# header\tdetail\toutput\n"
      "h.xml\td.xml\tout/one.pdf\n"
      "d.xml\th.xml\tout/swapped.pdf\n"
      "h.xml\td.xml\tout/\"quoted\".pdf\n");
  const CommandResult r = nimbra({"pdf", "--batch", manifest, "--json", "--jobs", "2"});
  EXPECT_EQ(r.exit_status, 65) << r.err;
  // Each record as "line output status bytes>0 ms>=0 message-start".
  const CommandResult parsed = run_command(
      {"python3", "-c",
       "import json, sys\n"
       "d = json.load(sys.stdin)\n"
       "print(d['invoices'], d['written'], d['failed'], d['interrupted'])\n"
       "for r in d['results']:\n"
       "    print(r['line'], r['output'].split('/')[-1], r['status'], r['bytes'] > 0, r['ms'] >= 0, r['message'][:17])\n"},
      r.out);
  ASSERT_EQ(parsed.exit_status, 0) << parsed.err << r.out;
  EXPECT_EQ(parsed.out,
            "3 2 1 False\n"
            "2 one.pdf written True True \n"
            "3 swapped.pdf failed False True cdsFacturaDetalle\n"
            "4 \"quoted\".pdf written True True \n");
  EXPECT_NE(r.out.find("were --header and --detail swapped?"), std::string::npos) << r.out;
  EXPECT_EQ(fs::file_size(folder.dir.file("out/one.pdf")),
            std::stoul(r.out.substr(r.out.find("\"bytes\":") + 8)));
}

TEST(CliBatch, TheProgressBarFitsTheTerminal) {
  const BatchFolder folder;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "h.xml\td.xml\tout/" + std::to_string(i) + ".pdf\n";
  const std::string manifest = folder.manifest(text);
  const std::vector<std::string> batch{NIMBRA_CLI_PATH, "pdf", "--batch", manifest, "--jobs", "2"};
  const struct {
    unsigned short columns;
    std::string columns_variable;
    std::size_t width;
  } cases[] = {{60, "COLUMNS=100", 59}, {0, "COLUMNS=45", 44}, {0, "COLUMNS=", 79}, {20, "COLUMNS=", 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, " + c.columns_variable);
    const TerminalResult r = run_on_terminal(batch, c.columns, false, {c.columns_variable});
    ASSERT_EQ(r.exit_status, 0) << r.terminal;
    // Frames drawn in place, then the line ended and the summary.
    const auto end = r.terminal.find('\n');
    ASSERT_NE(end, std::string::npos) << r.terminal;
    EXPECT_EQ(r.terminal.substr(end), "\nnimbra pdf: 40 of 40 invoices written\n");
    ASSERT_EQ(r.terminal[0], '\r') << r.terminal;
    std::vector<std::string> frames;
    for (std::size_t at = 1; at < end;) {
      const auto next = std::min(r.terminal.find('\r', at), end);
      frames.push_back(r.terminal.substr(at, next - at));
      at = next + 1;
    }
    ASSERT_GE(frames.size(), 2u);
    for (const auto& frame : frames) EXPECT_EQ(frame.size(), c.width) << "'" << frame << "'";
    EXPECT_NE(frames.front().find("0/40, --:-- left"), std::string::npos) << frames.front();
    EXPECT_NE(frames.back().find("40/40"), std::string::npos) << frames.back();
    if (c.width > 40) {
      EXPECT_EQ(frames.back().rfind("[####", 0), 0u) << frames.back();
    }
  }
  // No bar when standard error is not a terminal.
  const CommandResult piped = run_command(batch);
  EXPECT_EQ(piped.err, "nimbra pdf: 40 of 40 invoices written\n");
}

}  // namespace
}  // namespace nimbra::test
