// The failure of loading or reading a data set: its message is the exact text
// that GenerarFacturaPDF hands back (UTF-8).
#pragma once

#include <stdexcept>
#include <string>

namespace nimbra::report {

class DataSetError : public std::runtime_error {
 public:
  explicit DataSetError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace nimbra::report
