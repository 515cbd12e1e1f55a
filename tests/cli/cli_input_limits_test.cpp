#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../invoice/invoice_packets.h"
#include "support/key_fixtures.h"
#include "support/openssl_tool.h"

namespace nimbra::test {
namespace {

const KeyFixtures& keys() { return KeyFixtures::get(); }

CommandResult nimbra(std::vector<std::string> args, const std::string& input = {}) {
  args.insert(args.begin(), NIMBRA_CLI_PATH);
  return run_command(args, input);
}

constexpr std::size_t kKiB = 1024, kMiB = 1024 * kKiB;

TEST(CliInputLimits, InputsWithoutAnEndFailAtTheirLimit) {
  TempDir dir;
  const std::string header = dir.write("h.xml", header_packet());
  const std::string detail = dir.write("d.xml", detail_packet(1));
  const std::string password = dir.write("password", keys().password + "\n");
  const std::string zero = "/dev/zero";
  const struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string message;
  } cases[] = {
      {{"key2pem", keys().des3_der, "--password-file", zero}, "", 66, "larger than 4 KiB, the limit for the password"},
      {{"key2pem", keys().des3_der, "--password-stdin"}, std::string(4 * kKiB + 1, 'x'), 66, "limit for the password"},
      {{"key2pem", "-"}, std::string(64 * kKiB + 1, 'k'), 66, "standard input: larger than 64 KiB, the limit for the key"},
      {{"sign", "--key", zero}, "|a|", 66, "larger than 64 KiB, the limit for the key"},
      {{"sign", "--key", keys().rsa1024_pem, "--original", zero}, "", 66, "larger than 16 MiB, the limit for the original"},
      {{"encrypt"}, std::string(16 * kMiB + 1, 'a'), 66, "standard input: larger than 16 MiB, the limit for the text"},
      {{"pdf", "--header", zero, "--detail", detail, "--base64"}, "", 66, "larger than 64 MiB, the limit for a data packet"},
      {{"pdf", "--header", header, "--detail", zero, "--base64"}, "", 66, "larger than 64 MiB, the limit for a data packet"},
      {{"pdf", "--header", header, "--detail", detail, "--logo", zero, "--base64"}, "", 66, "the limit for the logo"},
      {{"pdf", "--header", header, "--detail", detail, "--cadena", zero, "--base64"}, "", 66, "limit for the original string"},
      {{"pdf", "--header", header, "--detail", detail, "--importe-file", zero, "--base64"}, "", 66,
       "larger than 1 MiB, the limit for the amount in words"},
      {{"pdf", "--batch", zero}, "", 66, "larger than 16 MiB, the limit for the manifest"},
  };
  for (const auto& c : cases) {
    const CommandResult r = nimbra(c.args, c.input);
    EXPECT_EQ(r.exit_status, c.status) << c.args[0] << " " << c.args[c.args.size() - 2] << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(CliInputLimits, InputsUpToTheLimitAreRead) {
  // A password line of the limit's length is read whole (and is wrong: code
  // 4), whatever follows its line end.
  const CommandResult at_password_limit =
      nimbra({"key2pem", keys().des3_der, "--password-stdin"}, std::string(4 * kKiB, 'x') + "\n" + std::string(kMiB, 'y'));
  EXPECT_EQ(at_password_limit.exit_status, 4) << at_password_limit.err;

  // A PEM key padded with line ends to the limit still signs; one byte more does not.
  TempDir dir;
  std::string pem = read_file(keys().rsa1024_pem);
  pem.resize(64 * kKiB, '\n');
  const CommandResult at_key_limit = nimbra({"sign", "--key", dir.write("at.pem", pem)}, "|a|");
  EXPECT_EQ(at_key_limit.exit_status, 0) << at_key_limit.err;
  const CommandResult above = nimbra({"sign", "--key", dir.write("above.pem", pem + "\n")}, "|a|");
  EXPECT_EQ(above.exit_status, 66) << above.err;
}

}  // namespace
}  // namespace nimbra::test
