#include <gtest/gtest.h>

#include "certificate_fixtures.h"
#include "support/key_fixtures.h"
#include "support/openssl_tool.h"

namespace nimbra::test {
namespace {

const KeyFixtures& keys() { return KeyFixtures::get(); }
const CertificateFixtures& certs() { return CertificateFixtures::get(); }

CommandResult nimbra(std::vector<std::string> args, const std::string& input = {}) {
  args.insert(args.begin(), NIMBRA_CLI_PATH);
  return run_command(args, input);
}

// The original string as an invoice program hands it over, and the UTF-8
// bytes of its normalised form, which the seal is over.
const std::string kOriginal = "||4.0|A| 123 |  Jos\xC3\xA9   P\xC3\xA9rez |\t1500.00||\n";
const std::string kNormalized = "||4.0|A|123|Jos\xC3\xA9 P\xC3\xA9rez|1500.00||";

// The Base64 seal openssl makes over `data` with the holder's key; with
// `wrapped`, in lines of 64 characters.
std::string openssl_seal(const std::string& digest, const std::string& data, bool wrapped = false) {
  TempDir dir;
  const std::string raw = dir.file("seal.bin");
  openssl({"dgst", "-" + digest, "-sign", keys().rsa2048_pem, "-out", raw, dir.write("data", data)});
  std::vector<std::string> args{"base64", "-in", raw};
  if (!wrapped) args.push_back("-A");
  std::string seal = openssl(args);
  while (!seal.empty() && seal.back() == '\n') seal.pop_back();
  return seal;
}

CommandResult verify(const std::string& seal, const std::string& original = kOriginal,
                     const std::string& certificate = certs().holder_der) {
  return nimbra({"verify", "--cert", certificate, seal}, original);
}

TEST(CliVerify, LearnsTheDigestFromTheSealAndVerifiesTheNormalisedString) {
  for (const std::string digest : {"md5", "sha1", "sha256"}) {
    const std::string seal = openssl_seal(digest, kNormalized);
    const CommandResult r = verify(seal);
    EXPECT_EQ(r.exit_status, 0) << digest << r.err;
    EXPECT_EQ(r.out, "Digest: " + digest + "\nSeal:   valid\n") << digest;

    TempDir dir;
    const CommandResult from_file =
        nimbra({"verify", "--cert", certs().holder_pem, "--original", dir.write("cadena.txt", kOriginal), seal});
    EXPECT_EQ(from_file.out, r.out) << digest;
    EXPECT_EQ(verify(openssl_seal(digest, kNormalized, true)).out, r.out) << digest << ": a wrapped seal";

    // The same text in the ANSI code page (1252).
    const CommandResult ansi = nimbra({"verify", "--cert", certs().holder_der, "--ansi", seal},
                                      "||4.0|A| 123 |  Jos\xE9   P\xE9rez |\t1500.00||");
    EXPECT_EQ(ansi.out, r.out) << digest;
  }
}

TEST(CliVerify, TamperedSealsOtherOriginalsAndOtherCertificatesAreInvalid) {
  const std::string not_over_it = "invalid: the seal is not over this original string\n";
  const std::string unopened =
      "invalid: the seal does not open with the certificate's key (another key, or a damaged seal)\n";
  for (const std::string digest : {"md5", "sha1", "sha256"}) {
    const std::string seal = openssl_seal(digest, kNormalized);
    std::string tampered = seal;
    tampered[100] = tampered[100] == 'A' ? 'B' : 'A';
    struct Case {
      CommandResult result;
      std::string out;
    };
    const Case cases[] = {
        {verify(tampered), "Digest: unknown\nSeal:   " + unopened},
        {verify(seal, "||4.0|A|124|Jos\xC3\xA9 P\xC3\xA9rez|1500.00||"), "Digest: " + digest + "\nSeal:   " + not_over_it},
        {verify(seal, kNormalized + "|"), "Digest: " + digest + "\nSeal:   " + not_over_it},
        {verify(seal, kOriginal, certs().plain_pem), "Digest: unknown\nSeal:   " + unopened},
        {verify(seal.substr(0, seal.size() - 4)), "Digest: unknown\nSeal:   " + unopened},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.result.exit_status, 1) << digest << c.out;
      EXPECT_EQ(c.result.out, c.out) << digest;
    }
  }
  const CommandResult sha512 = verify(openssl_seal("sha512", kNormalized));
  EXPECT_EQ(sha512.exit_status, 1);
  EXPECT_EQ(sha512.out, "Digest: unknown\nSeal:   invalid: the seal is over a digest other than md5, sha1 and sha256\n");
  for (const std::string seal : {"abc", "not a seal!", "QUJD=A==", ""}) {
    const CommandResult r = verify(seal);
    EXPECT_EQ(r.exit_status, 1) << seal;
    EXPECT_EQ(r.out, "Digest: unknown\nSeal:   invalid: the seal is not Base64 text\n") << seal;
  }
}

TEST(CliVerify, TextOutsideTheCodePageVerifiesAsItIsAndAsSignSignsIt) {
  // U+23FB, which code page 1252 cannot hold: openssl seals the text itself,
  // sign its best-fit replacement.
  const std::string original = "||4.0|Gamepad \xE2\x8F\xBB|1||";
  const CommandResult as_is = verify(openssl_seal("sha256", original), original);
  EXPECT_EQ(as_is.exit_status, 0) << as_is.err;
  EXPECT_EQ(as_is.out, "Digest: sha256\nSeal:   valid\n");

  const CommandResult signed_by_nimbra = nimbra({"sign", "--key", keys().rsa2048_pem, "--digest", "sha256"}, original);
  ASSERT_EQ(signed_by_nimbra.exit_status, 0) << signed_by_nimbra.err;
  const CommandResult best_fit = verify(signed_by_nimbra.out.substr(0, signed_by_nimbra.out.find('\n')), original);
  EXPECT_EQ(best_fit.exit_status, 0) << best_fit.err;
  EXPECT_EQ(best_fit.out,
            "Digest: sha256\nSeal:   valid over the text in code page 1252 (characters outside it as their "
            "best-fit replacement, as sign signs them)\n");
}

TEST(CliVerify, UsageErrorsAndUnreadableInputs) {
  const std::string seal = openssl_seal("md5", kNormalized);
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"verify", seal}, 64},
      {{"verify", "--cert", certs().holder_der}, 64},
      {{"verify", "--cert", certs().holder_der, seal, seal}, 64},
      {{"verify", "--cert", "-", seal}, 64},
      {{"verify", "--cert", keys().rsa2048_pem, seal}, 66},
      {{"verify", "--cert", dir.file("missing.cer"), seal}, 66},
      {{"verify", "--cert", certs().holder_der, "--original", dir.file("missing.txt"), seal}, 66},
      {{"verify", "--cert", certs().holder_der, "--original", dir.write("latin1.txt", "|Jos\xE9|"), seal}, 64},
  };
  for (const Case& c : cases) {
    const CommandResult r = nimbra(c.args, kOriginal);
    EXPECT_EQ(r.exit_status, c.status) << c.args[1] << r.err;
    EXPECT_EQ(r.out, "") << c.args[1];
  }
}

TEST(CliSign, DigestOptionSealsOverEachDigest) {
  TempDir dir;
  const std::string data = dir.write("normalized", kNormalized);
  for (const std::string digest : {"md5", "sha1", "sha256"}) {
    const CommandResult r = nimbra({"sign", "--key", keys().rsa2048_pem, "--digest", digest}, kOriginal);
    ASSERT_EQ(r.exit_status, 0) << digest << r.err;
    const std::string seal = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(seal, openssl_seal(digest, kNormalized)) << digest;
    openssl({"base64", "-d", "-A", "-in", dir.write("seal.b64", seal), "-out", dir.file("seal.bin")});
    const CommandResult checked = run_command({"openssl", "dgst", "-" + digest, "-verify", keys().rsa2048_public,
                                               "-signature", dir.file("seal.bin"), data});
    EXPECT_EQ(checked.exit_status, 0) << digest << checked.out << checked.err;
    EXPECT_EQ(verify(seal).out, "Digest: " + digest + "\nSeal:   valid\n") << digest;
  }
  // Without the option, MD5; the name's letter case does not matter.
  const std::string md5 = openssl_seal("md5", kNormalized) + "\n";
  EXPECT_EQ(nimbra({"sign", "--key", keys().rsa2048_pem}, kOriginal).out, md5);
  EXPECT_EQ(nimbra({"sign", "--key", keys().rsa2048_pem, "--digest", "MD5"}, kOriginal).out, md5);

  for (const std::string digest : {"sha512", "sha-256", ""}) {
    const CommandResult r = nimbra({"sign", "--key", keys().rsa2048_pem, "--digest", digest}, kOriginal);
    EXPECT_EQ(r.exit_status, 64) << digest;
    EXPECT_EQ(r.err, "nimbra sign: unknown digest '" + digest + "': use md5, sha1 or sha256\n");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace nimbra::test
