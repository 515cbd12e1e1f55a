// The x87 unit rounds long double results to the precision its control word
// selects, and that word belongs to the calling thread: hosts built with some
// compilers run at 53 bits. The layout's numbers need all 64 bits of the
// extended format, so a call that computes them holds this scope: while it
// lives the thread computes at 64 bits, and the host's setting comes back
// when it ends. Elsewhere (no x87 unit) it does nothing.
#pragma once

namespace nimbra::platform {

class ExtendedPrecisionScope {
 public:
  ExtendedPrecisionScope() noexcept;
  ~ExtendedPrecisionScope();
  ExtendedPrecisionScope(const ExtendedPrecisionScope&) = delete;
  ExtendedPrecisionScope& operator=(const ExtendedPrecisionScope&) = delete;

 private:
  unsigned short saved_ = 0;
  bool changed_ = false;
};

}  // namespace nimbra::platform
