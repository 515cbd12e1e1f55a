// nimbra encrypt / nimbra decrypt: the string cipher on the command line.
#include <iostream>
#include <optional>
#include <string>

#include "cli_io.h"
#include "commands.h"
#include "nimbra.h"
#include "option_parser.h"
#include "platform/code_page.h"

namespace nimbra::cli {
namespace {

constexpr const char* kEncryptHelp =
    "usage: nimbra encrypt [--ansi] [TEXT|-]\n"
    "\n"
    "Enciphers a text and prints the cipher text (uppercase hexadecimal\n"
    "digits): RC4 keyed with the SHA-256 digest of the cipher passphrase, over\n"
    "the text's bytes in the ANSI code page (NIMBRA_ANSI_CODEPAGE), then\n"
    "Base64, then every Base64 character as two hexadecimal digits.\n";

constexpr const char* kDecryptHelp =
    "usage: nimbra decrypt [--ansi] [TEXT|-]\n"
    "\n"
    "Deciphers a cipher text that nimbra encrypt (or the library's Encrypt)\n"
    "made under the same passphrase, and prints the text. Nothing is checked:\n"
    "a text made otherwise gives meaningless output.\n";

constexpr const char* kCommonHelp =
    "\n"
    "  TEXT    the text; without it (or with \"-\") standard input is read, and\n"
    "          one trailing line ending is not part of it (at most 16 MiB).\n"
    "          Use \"--\" before a text that starts with \"-\".\n"
    "  --ansi  input and output are in the ANSI code page, not UTF-8\n"
    "\n"
    "The passphrase is the library's setting: NIMBRA_CIPHER_PASSPHRASE (16\n"
    "bytes) or NIMBRA_CIPHER_PASSPHRASE_HEX (32 hexadecimal digits).\n"
    "Characters the ANSI code page cannot hold are replaced by their best-fit\n"
    "character (a warning says so).\n"
    "Exit status: 0 on success, 64 on a usage error, 66 when the input cannot\n"
    "be read or is above its limit, 70 when the library fails (no valid\n"
    "passphrase, for one).\n";

// The host text for the library: the terminal's UTF-8 in the ANSI code page.
std::string to_host_text(const std::string& text, bool ansi, std::string_view what) {
  if (text.find('\0') != std::string::npos) throw CliError(kUsageError, std::string(what) + " contains a zero byte");
  if (ansi) return text;
  if (!platform::is_valid_utf8(text))
    throw CliError(kUsageError, std::string(what) + " is not valid UTF-8 (use --ansi for ANSI text)");
  const std::u16string utf16 = platform::utf8_to_utf16(text);
  if (!platform::ansi_code_page().represents(utf16))
    std::cerr << "nimbra: warning: characters outside code page " << platform::ansi_code_page().number()
              << " are replaced by their best-fit character\n";
  return platform::utf16_to_ansi(utf16);
}

int run_cipher(std::span<char* const> args, bool encrypt) {
  const char* name = encrypt ? "encrypt" : "decrypt";
  std::optional<std::string> text;
  bool ansi = false, from_stdin = false;
  OptionParser options(name, std::string(encrypt ? kEncryptHelp : kDecryptHelp) + kCommonHelp);
  options.flag({"--ansi"}, ansi).end_options_at_double_dash().operands(
      [&](const std::string& operand, bool after_double_dash) {
        if (text) throw CliError(kUsageError, std::string("give at most one text (see nimbra ") + name + " --help)");
        text = operand;
        from_stdin = operand == "-" && !after_double_dash;
      });
  if (!options.parse(args)) return 0;
  std::string input;
  if (!text || from_stdin) {
    input = read_input("-", kCipherTextLimit);
    drop_one_line_ending(input);
  } else {
    input = *text;
  }
  const std::string host = to_host_text(input, ansi, encrypt ? "the text" : "the cipher text");

  const char* result = encrypt ? Encrypt(host.c_str()) : Decrypt(host.c_str());
  if (result == nullptr) return report_exception(encrypt ? "encryption" : "decryption");
  std::string out = ansi ? std::string(result) : platform::utf16_to_utf8(platform::ansi_to_utf16(result));
  out.push_back('\n');
  write_output("-", out, false);
  return 0;
}

}  // namespace

int run_encrypt(std::span<char* const> args) { return run_cipher(args, true); }
int run_decrypt(std::span<char* const> args) { return run_cipher(args, false); }

}  // namespace nimbra::cli
