// Failures of the PDF writer; the message is UTF-8 text for the caller.
#pragma once

#include <stdexcept>

namespace nimbra::pdf {

class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace nimbra::pdf
