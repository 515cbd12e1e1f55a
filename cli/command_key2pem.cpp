#include <optional>
#include <string>

#include "cli_io.h"
#include "commands.h"
#include "host_messages.h"
#include "nimbra.h"
#include "option_parser.h"

namespace nimbra::cli {
namespace {

constexpr const char* kHelp =
    "usage: nimbra key2pem KEYFILE [-o OUT] [--password-file FILE | --password-stdin]\n"
    "\n"
    "Converts a password-protected PKCS #8 DER private key (the issuer's .key\n"
    "file) to unencrypted PEM text.\n"
    "\n"
    "  -o, --output OUT       write the PEM text to OUT, with mode 0600: a new file\n"
    "                         replaces OUT (a symlink there too, not its target)\n"
    "                         (default: standard output)\n"
    "  --password-file FILE   read the password from the first line of FILE\n"
    "  --password-stdin       read the password from the first line of standard input\n"
    "\n"
    "Without either option the password comes from NIMBRA_KEY_PASSWORD, else it\n"
    "is asked for on the terminal. It is never taken from the command line.\n"
    "Limits: KEYFILE must be a regular file (else result code 1) of at most\n"
    "64 KiB (else result code 3); the password at most 4 KiB (else exit status 66).\n"
    "Exit status: 0 on success, 66 when the password cannot be read, 73 when OUT\n"
    "cannot be written, otherwise the result code (see nimbra error).\n";

}  // namespace

int run_key2pem(std::span<char* const> args) {
  std::optional<std::string> key_file, output, password_file;
  bool password_stdin = false;
  OptionParser options("key2pem", kHelp);
  options.value({"--output", "-o"}, output)
      .value({"--password-file"}, password_file)
      .flag({"--password-stdin"}, password_stdin)
      .refuse("--password", "passwords are not taken from the command line; use --password-file or --password-stdin")
      .operands([&](const std::string& operand, bool) {
        if (key_file) throw CliError(kUsageError, "more than one key file given");
        key_file = operand;
      });
  if (!options.parse(args)) return 0;
  if (!key_file) throw CliError(kUsageError, "no key file given (see nimbra key2pem --help)");
  if (password_file && password_stdin) throw CliError(kUsageError, "give --password-file or --password-stdin, not both");

  platform::SecretBytes password = read_password(password_file, password_stdin);
  password.push_back('\0');
  char* pem = nullptr;
  int32_t length = 0;
  const int32_t code = DecodePrimaryKeyFromDERToPEM(key_file->c_str(), password.data(), &pem, &length);
  if (code == NIMBRA_EXCEPTION) return report_exception("key conversion");
  if (code != NIMBRA_OK) return report_result_code(code);
  write_output(output.value_or("-"), std::string_view(pem, static_cast<std::size_t>(length)), true);
  return 0;
}

}  // namespace nimbra::cli
