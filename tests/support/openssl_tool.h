// Runs real tools (the openssl command line, python3, the nimbra CLI) for
// fixtures and for independent checks of the library's output.
#pragma once

#include <string>
#include <vector>

namespace nimbra::test {

struct CommandResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up on PATH) with the arguments, feeding `input` to its
// standard input, and collects both output streams. No shell is involved.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& input = {},
                          const std::vector<std::string>& extra_environment = {});

// Runs openssl with the arguments; a failure stops the test with its stderr.
std::string openssl(const std::vector<std::string>& arguments, const std::string& input = {});

// Whether a command can be run at all (for tools a machine may lack).
bool have_tool(const std::string& name);

// Sets a variable of this process's environment (for settings the library
// reads when first needed).
void set_environment(const std::string& name, const std::string& value);

}  // namespace nimbra::test
