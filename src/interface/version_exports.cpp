// The library's version, as the header it was built with states it.
#include "nimbra.h"

extern "C" {

NIMBRA_API const char* NIMBRA_CALL NimbraVersion(void) { return NIMBRA_VERSION_STRING; }

}  // extern "C"
