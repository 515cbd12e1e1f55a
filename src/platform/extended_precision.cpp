#include "platform/extended_precision.h"

namespace nimbra::platform {

#if defined(__i386__) || defined(__x86_64__)

namespace {
constexpr unsigned short kPrecisionControl = 0x0300;  // bits 8-9; 11 selects 64 bits
}

ExtendedPrecisionScope::ExtendedPrecisionScope() noexcept {
  __asm__ volatile("fnstcw %0" : "=m"(saved_));
  if ((saved_ & kPrecisionControl) != kPrecisionControl) {
    const unsigned short extended = static_cast<unsigned short>(saved_ | kPrecisionControl);
    __asm__ volatile("fldcw %0" : : "m"(extended));
    changed_ = true;
  }
}

ExtendedPrecisionScope::~ExtendedPrecisionScope() {
  if (changed_) __asm__ volatile("fldcw %0" : : "m"(saved_));
}

#else

ExtendedPrecisionScope::ExtendedPrecisionScope() noexcept = default;
ExtendedPrecisionScope::~ExtendedPrecisionScope() = default;

#endif

}  // namespace nimbra::platform
