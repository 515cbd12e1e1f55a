// Column names of a data set are matched without regard to letter case.
#pragma once

#include <string>
#include <string_view>

namespace nimbra::data {

// The key two names share when they differ only in letter case (Unicode
// default case folding of the UTF-8 name).
std::string column_name_key(std::string_view name);

}  // namespace nimbra::data
