#include <iostream>
#include <optional>
#include <string>

#include "cli_io.h"
#include "commands.h"
#include "host_messages.h"
#include "keys/seal_digest.h"
#include "nimbra.h"
#include "option_parser.h"
#include "platform/code_page.h"

namespace nimbra::cli {
namespace {

constexpr const char* kHelp =
    "usage: nimbra sign --key PEM [--original FILE|-] [--digest md5|sha1|sha256]\n"
    "                   [--normalized] [--ansi]\n"
    "\n"
    "Normalises an invoice's original string and prints its seal: the Base64\n"
    "RSA signature over the MD5 (or --digest) digest of the normalised string's\n"
    "UTF-8 form.\n"
    "\n"
    "  --key PEM         unencrypted PEM private key (as nimbra key2pem writes it)\n"
    "  --original FILE   the original string (default: standard input, also \"-\");\n"
    "                    one trailing line ending is not part of it\n"
    "  --digest NAME     md5 (the default), sha1 or sha256\n"
    "  --normalized      print the normalised string on a second line\n"
    "  --ansi            the original string is in the ANSI code page\n"
    "                    (NIMBRA_ANSI_CODEPAGE), not UTF-8; so is the output\n"
    "\n"
    "Characters the ANSI code page cannot hold are signed as their best-fit\n"
    "replacement; a warning says so.\n"
    "Input limits: 64 KiB for the key, 16 MiB for the original string.\n"
    "Exit status: 0 on success, 66 when an input cannot be read or is above its\n"
    "limit, otherwise the result code (see nimbra error).\n";

}  // namespace

int run_sign(std::span<char* const> args) {
  std::optional<std::string> key_path;
  std::string original_path = "-", digest = "md5";
  bool print_normalized = false, ansi = false;
  OptionParser options("sign", kHelp);
  options.value({"--key"}, key_path)
      .value({"--original"}, original_path)
      .value({"--digest"},
             [&digest](std::string name) {
               try {
                 keys::seal_digest_named(name);
               } catch (const keys::UnknownDigestError& e) {
                 throw CliError(kUsageError, e.what());
               }
               digest = std::move(name);
             })
      .flag({"--normalized"}, print_normalized)
      .flag({"--ansi"}, ansi);
  if (!options.parse(args)) return 0;
  if (!key_path) throw CliError(kUsageError, "no key given: use --key PEM (see nimbra sign --help)");

  const std::string pem = read_input(*key_path, kPemKeyLimit);
  std::string original = read_input(original_path, kOriginalStringLimit);
  drop_one_line_ending(original);
  if (original.find('\0') != std::string::npos)
    throw CliError(kUsageError, "the original string contains a zero byte");
  if (!ansi) {
    if (!platform::is_valid_utf8(original))
      throw CliError(kUsageError, "the original string is not valid UTF-8 (use --ansi for ANSI text)");
    const std::u16string text = platform::utf8_to_utf16(original);
    if (!platform::ansi_code_page().represents(text))
      std::cerr << "nimbra: warning: characters outside code page " << platform::ansi_code_page().number()
                << " are signed as their best-fit replacement\n";
    original = platform::utf16_to_ansi(text);
  }

  char* text = original.data();
  char* signature = nullptr;
  int32_t length = 0;
  const int32_t code = DigitalSignatureWithDigest(pem.c_str(), digest.c_str(), &text, &signature, &length);
  if (code == NIMBRA_EXCEPTION) return report_exception("signing");
  if (code != NIMBRA_OK) return report_result_code(code);
  std::string out(signature, static_cast<std::size_t>(length));
  out.push_back('\n');
  if (print_normalized) {
    out += ansi ? std::string(text) : platform::utf16_to_utf8(platform::ansi_to_utf16(text));
    out.push_back('\n');
  }
  write_output("-", out, false);
  return 0;
}

}  // namespace nimbra::cli
