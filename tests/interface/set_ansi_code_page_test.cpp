// SetAnsiCodePage in a host whose environment cannot help it
// (NIMBRA_ANSI_CODEPAGE=12345 names no code page): the host's own choice
// replaces the setting, a number the library cannot convert is refused, and
// what the library built for one code page does not serve the next.
#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>

#include "abi_helpers.h"
#include "invoice/invoice_packets.h"
#include "nimbra.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::test {
namespace {

const std::string kSettingMessage =
    "NIMBRA_ANSI_CODEPAGE is \"12345\", which is not a Windows code page this library can convert";
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

std::string round_trip(const std::string& text) {
  const char* armour = Encrypt(text.c_str());
  if (armour == nullptr) return "<null: " + exception_message() + ">";
  const std::string copy = armour;
  const char* plain = Decrypt(copy.c_str());
  return plain == nullptr ? "<null: " + exception_message() + ">" : plain;
}

// The invoice's text as pdftotext reads it (UTF-8), for a receiver's name
// given in the host's code page.
std::string invoice_text(const std::string& receiver) {
  auto columns = typical_header();
  for (auto& [name, value] : columns)
    if (name == "Receptor_RazonSocial") value = receiver;
  const std::string header = header_packet(columns), detail = detail_packet(1);
  char* pdf = nullptr;
  int64_t length = 0;
  const char* message = GenerarFacturaPDF(header.c_str(), detail.c_str(), "CIEN PESOS", "||A||", nullptr, 0, &pdf,
                                          &length);
  if (message == nullptr || *message != '\0') return "<failed: " + (message ? message : exception_message()) + ">";
  TempDir dir;
  const std::string base64 = dir.write("invoice.b64", std::string(pdf, static_cast<std::size_t>(length)));
  openssl({"base64", "-d", "-A", "-in", base64, "-out", dir.file("invoice.pdf")});
  return run_command({"pdftotext", "-enc", "UTF-8", dir.file("invoice.pdf"), "-"}).out;
}

TEST(SetAnsiCodePage, RefusesWhatItCannotConvertAndKeepsTheCodePageInEffect) {
  ASSERT_EQ(SetCipherPassphrase("0123456789abcdef", 16), NIMBRA_OK);
  // 0 to 3 mean "the current one" to Windows; 1200 and 12000 are UTF-16 and UTF-32.
  for (const int32_t number : {12345, 0, 1, 3, -1, INT32_MIN, 1200, 12000}) {
    EXPECT_EQ(SetAnsiCodePage(number), NIMBRA_EXCEPTION) << number;
    EXPECT_EQ(exception_message(),
              "Code page " + std::to_string(number) + " is not a Windows code page this library can convert");
    EXPECT_EQ(Encrypt("x"), nullptr) << number;
    EXPECT_EQ(exception_message(), kSettingMessage);
  }

  ASSERT_EQ(SetAnsiCodePage(1252), NIMBRA_OK);
  EXPECT_EQ(SetAnsiCodePage(99999), NIMBRA_EXCEPTION);
  EXPECT_EQ(round_trip("Jos\xE9"), "Jos\xE9");
}

TEST(SetAnsiCodePage, ReplacesTheSettingAndEverythingFollowsASwitch) {
  ASSERT_EQ(SetCipherPassphrase("0123456789abcdef", 16), NIMBRA_OK);
  const bool pdftotext = have_tool("pdftotext");
  TempDir dir;
  const std::string key = dir.file("key.pem");
  openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", key});
  const std::string pem = read_file(key);

  ASSERT_EQ(SetAnsiCodePage(1252), NIMBRA_OK) << exception_message();
  EXPECT_EQ(exception_message(), "");
  EXPECT_EQ(round_trip("Jos\xE9"), "Jos\xE9");
  EXPECT_EQ(sign(pem, "||Jos\xE9||").normalized, "||Jos\xE9||");
  if (pdftotext) {
    // The PDF's text may drop the accent.
    const std::string text = invoice_text("Jos\xE9 P\xE9rez");
    EXPECT_TRUE(std::regex_search(text, std::regex("Jos(e|\xC3\xA9) P(e|\xC3\xA9)rez"))) << text;
  }

  // The same bytes are no UTF-8: they read as U+FFFD, in the cipher's and the
  // data packets' tables as well.
  ASSERT_EQ(SetAnsiCodePage(65001), NIMBRA_OK) << exception_message();
  EXPECT_EQ(round_trip("Jos\xE9"), "Jos" + kReplacement);
  EXPECT_EQ(round_trip("Jos\xC3\xA9"), "Jos\xC3\xA9");
  EXPECT_EQ(sign(pem, "||Jos\xE9||").normalized, "||Jos" + kReplacement + "||");
  if (pdftotext) {
    const std::string text = invoice_text("Jos\xE9 P\xE9rez");
    EXPECT_TRUE(std::regex_search(text, std::regex("Jos(\\?|\xEF\xBF\xBD) P(\\?|\xEF\xBF\xBD)rez"))) << text;
  }
}

}  // namespace
}  // namespace nimbra::test
