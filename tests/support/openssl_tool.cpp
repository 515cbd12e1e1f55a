#include "support/openssl_tool.h"

#include <stdexcept>

namespace nimbra::test {

std::string openssl(const std::vector<std::string>& arguments, const std::string& input) {
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  CommandResult r = run_command(argv, input);
  if (r.exit_status != 0) {
    std::string command;
    for (const auto& a : argv) command += a + " ";
    throw std::runtime_error("command failed: " + command + "\n" + r.err);
  }
  return r.out;
}

}  // namespace nimbra::test
