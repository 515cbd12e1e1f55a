// The fontconfig configuration the font provider searches: the system's own
// configuration where there is one, else one built for the system's fonts.
#pragma once

#include <fontconfig/fontconfig.h>

namespace nimbra::platform {

// A new configuration with its fonts scanned (or read from the cache), owned
// by the caller (FcConfigDestroy); null when it cannot be loaded.
FcConfig* load_font_configuration();

}  // namespace nimbra::platform
