#include "cipher_reference.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/openssl_tool.h"

namespace nimbra::test {
namespace {

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

constexpr const char* kScript = R"(
import sys, hashlib, base64
def rc4(key, data):
    s = list(range(256)); j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255; s[i], s[j] = s[j], s[i]
    i = j = 0; out = bytearray()
    for b in data:
        i = (i + 1) & 255; j = (j + s[i]) & 255; s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 255])
    return bytes(out)
lines = sys.stdin.read().split("\n")
key = hashlib.sha256(bytes.fromhex(lines[0])).digest()
for line in lines[1:]:
    if line == "": continue
    plain = bytes.fromhex(line[1:])
    print(base64.b64encode(rc4(key, plain)).hex().upper())
)";

}  // namespace

std::vector<std::string> reference_armour(const std::string& passphrase, const std::vector<std::string>& plains) {
  std::string input = hex(passphrase) + "\n";
  // A leading marker keeps the empty plain text's line non-empty.
  for (const auto& p : plains) input += "x" + hex(p) + "\n";
  const auto result = run_command({"python3", "-c", kScript}, input);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::vector<std::string> out;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  EXPECT_EQ(out.size(), plains.size());
  out.resize(plains.size());
  return out;
}

}  // namespace nimbra::test
