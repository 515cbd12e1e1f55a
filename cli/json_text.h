// Text as a JSON string, for the commands' --json output.
#pragma once

#include <string>
#include <string_view>

namespace nimbra::cli {

// The text quoted, with '"', '\' and control characters escaped. Text that is
// no UTF-8 (a file name on a Linux disk can be anything) has its bytes above
// 127 written as U+FFFD, so the output stays valid JSON.
std::string json_string(std::string_view text);

}  // namespace nimbra::cli
