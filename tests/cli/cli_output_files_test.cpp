#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../invoice/invoice_packets.h"
#include "support/key_fixtures.h"
#include "support/openssl_tool.h"

namespace nimbra::test {
namespace {

namespace fs = std::filesystem;

const KeyFixtures& keys() { return KeyFixtures::get(); }

CommandResult nimbra(std::vector<std::string> args) {
  args.insert(args.begin(), NIMBRA_CLI_PATH);
  return run_command(args, {}, {"NIMBRA_KEY_PASSWORD=" + keys().password});
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned mode_of(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(CliOutputFiles, ASymlinkAtTheOutputIsReplacedAndItsTargetLeftAlone) {
  const std::string pem_start = "-----BEGIN PRIVATE KEY-----", pdf_start = "%PDF-";
  for (const char* kind : {"key2pem", "pdf", "pdf --batch"}) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(kind) + (dangling ? ", dangling symlink" : ", symlink to a file"));
      TempDir dir, elsewhere;
      const std::string target = elsewhere.file("target");
      if (!dangling) {
        elsewhere.write("target", "untouched");
        fs::permissions(target, fs::perms(0644));
      }
      const std::string out = dir.file("out");
      fs::create_symlink(target, out);
      dir.write("h.xml", header_packet());
      dir.write("d.xml", detail_packet(1));
      dir.write("batch.tsv", "h.xml\td.xml\tout\n");

      CommandResult r;
      if (std::string(kind) == "key2pem") r = nimbra({"key2pem", keys().des3_der, "-o", out});
      if (std::string(kind) == "pdf")
        r = nimbra({"pdf", "--header", dir.file("h.xml"), "--detail", dir.file("d.xml"), "-o", out});
      if (std::string(kind) == "pdf --batch") r = nimbra({"pdf", "--batch", dir.file("batch.tsv")});
      ASSERT_EQ(r.exit_status, 0) << r.err;

      EXPECT_FALSE(fs::is_symlink(out));
      EXPECT_EQ(read_file(out).rfind(std::string(kind) == "key2pem" ? pem_start : pdf_start, 0), 0u);
      if (std::string(kind) == "key2pem") {
        EXPECT_EQ(mode_of(out), 0600u);
      }
      if (dangling) {
        EXPECT_FALSE(fs::exists(target));
      } else {
        EXPECT_EQ(read_file(target), "untouched");
        EXPECT_EQ(mode_of(target), 0644u);
      }
      // Nothing else is left in the folder.
      EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"batch.tsv", "d.xml", "h.xml", "out"}));
    }
  }
}

TEST(CliOutputFiles, AFailedReplacementLeavesNoTemporaryFile) {
  TempDir dir;
  fs::create_directory(dir.file("out"));
  dir.write("out/inside", "x");
  const CommandResult r = nimbra({"key2pem", keys().des3_der, "-o", dir.file("out")});
  EXPECT_EQ(r.exit_status, 73);
  EXPECT_NE(r.err.find("cannot create " + dir.file("out")), std::string::npos) << r.err;
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out"});
  EXPECT_EQ(entries(dir.file("out")), std::vector<std::string>{"inside"});
}

TEST(CliOutputFiles, AFifoAtTheOutputIsWrittenToNotReplaced) {
  TempDir dir;
  const std::string fifo = dir.file("out.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open without blocking, so that the writer never waits for a reader.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string received;
  std::atomic<bool> finished{false};
  auto drain = [&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  };
  std::thread draining([&] {
    while (!finished) {
      drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const CommandResult r = nimbra({"key2pem", keys().des3_der, "-o", fifo});
  finished = true;
  draining.join();
  drain();
  ::close(reader);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(received.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
}

}  // namespace
}  // namespace nimbra::test
