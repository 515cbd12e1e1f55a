// The commands' options, read by one parser: these pin its rules through the
// tool itself (first wrong argument wins, a value is the next argument
// whatever it looks like, messages name an option by its long name).
#include <gtest/gtest.h>

#include "support/openssl_tool.h"

namespace nimbra::test {
namespace {

CommandResult nimbra(std::vector<std::string> args) {
  args.insert(args.begin(), NIMBRA_CLI_PATH);
  return run_command(args, {}, {"NIMBRA_CIPHER_PASSPHRASE=clave de 16 byte"});
}

TEST(CliOptions, UsageErrorsNameTheFirstWrongArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"pdf", "--jobs"}, "nimbra pdf: --jobs needs a value\n"},
      {{"pdf", "-j", "0"}, "nimbra pdf: --jobs takes a number from 1 to 1024\n"},
      {{"key2pem", "k.key", "-o"}, "nimbra key2pem: --output needs a value\n"},
      {{"key2pem", "--password=secret"},
       "nimbra key2pem: passwords are not taken from the command line; use --password-file or --password-stdin\n"},
      {{"key2pem", "k.key", "--bogus", "--help"}, "nimbra key2pem: unknown option --bogus (see nimbra key2pem --help)\n"},
      {{"key2pem", "a.key", "b.key", "--help"}, "nimbra key2pem: more than one key file given\n"},
      {{"key2pem", "--"}, "nimbra key2pem: unknown option -- (see nimbra key2pem --help)\n"},
      {{"sign", "extra", "--help"}, "nimbra sign: unknown argument extra (see nimbra sign --help)\n"},
      {{"sign", "-"}, "nimbra sign: unknown argument - (see nimbra sign --help)\n"},
      {{"pdf", "--header", "--help"}, "nimbra pdf: --header and --detail are required (see nimbra pdf --help)\n"},
      {{"decrypt", "--ansi", "a", "--", "b"}, "nimbra decrypt: give at most one text (see nimbra decrypt --help)\n"},
  };
  for (const auto& c : cases) {
    const CommandResult r = nimbra(c.args);
    EXPECT_EQ(r.exit_status, 64) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(CliOptions, HelpComesBeforeWhatFollowsItButNotAfterTheEndOfOptions) {
  const std::pair<const char*, const char*> flags[] = {
      {"key2pem", "--password-stdin"}, {"sign", "--normalized"}, {"pdf", "--base64"}, {"encrypt", "--ansi"}};
  for (const auto& [command, flag] : flags) {
    const CommandResult r = nimbra({command, flag, "-h", "--bogus"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage: nimbra " + std::string(command), 0), 0u) << r.out;
  }
  const CommandResult encrypted = nimbra({"encrypt", "--", "--help"});
  ASSERT_EQ(encrypted.exit_status, 0) << encrypted.err;
  ASSERT_FALSE(encrypted.out.empty());
  EXPECT_EQ(nimbra({"decrypt", "--", encrypted.out.substr(0, encrypted.out.size() - 1)}).out, "--help\n");
}

}  // namespace
}  // namespace nimbra::test
