// The failure of loading or reading a data set: its message is the exact text
// that GenerarFacturaPDF hands back (UTF-8).
#pragma once

#include <stdexcept>
#include <string>

namespace nimbra::data {

class DataSetError : public std::runtime_error {
 public:
  explicit DataSetError(const std::string& message) : std::runtime_error(message) {}
};

// A ROW value its column's kind cannot hold. The reader throws it with the
// message alone; the data set that loads the packet puts its name before it.
class FieldValueError : public DataSetError {
 public:
  using DataSetError::DataSetError;
};

}  // namespace nimbra::data
