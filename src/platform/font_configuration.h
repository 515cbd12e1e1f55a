// The fontconfig configurations the font provider searches. Each is owned by
// the caller (FcConfigDestroy) and comes with its fonts scanned (or read from
// the cache); null when it cannot be loaded.
#pragma once

#include <fontconfig/fontconfig.h>

namespace nimbra::platform {

// The configuration searched for every request: on Linux the system's font
// and cache folders without its rules (the system's whole configuration when
// fontconfig's variables choose one, or when a folder's cache is out of
// date); on Windows one built for the Windows fonts folders.
FcConfig* load_font_configuration();

// The configuration searched when the first has none of a request's
// families: the system's own. Null where there is nothing beyond the first
// (Windows).
FcConfig* load_fallback_font_configuration();

}  // namespace nimbra::platform
