#include "seal_inputs.h"

#include "cli_io.h"
#include "commands.h"
#include "platform/code_page.h"

namespace nimbra::cli {

keys::Certificate read_certificate(const std::string& path) {
  const std::string bytes = read_input(path, kCertificateLimit);
  try {
    return keys::Certificate(bytes);
  } catch (const keys::CertificateError&) {
    throw CliError(kNoInput, (path == "-" ? std::string("standard input") : path) +
                                 " holds no certificate (DER, PEM or Base64)");
  }
}

std::string read_original_bytes(const std::string& path) {
  std::string original = read_input(path, kOriginalStringLimit);
  drop_one_line_ending(original);
  if (original.find('\0') != std::string::npos)
    throw CliError(kUsageError, "the original string contains a zero byte");
  return original;
}

std::u16string read_original_string(const std::string& path, bool ansi) {
  const std::string original = read_original_bytes(path);
  if (ansi) return platform::ansi_to_utf16(original);
  if (!platform::is_valid_utf8(original))
    throw CliError(kUsageError, "the original string is not valid UTF-8 (use --ansi for ANSI text)");
  return platform::utf8_to_utf16(original);
}

}  // namespace nimbra::cli
