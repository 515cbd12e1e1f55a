// A report's page: size in tenths of a millimetre.
#pragma once

namespace nimbra::device {

struct PageSetup {
  long double Width = 2159.0L;   // Letter
  long double Length = 2794.0L;
};

}  // namespace nimbra::device
