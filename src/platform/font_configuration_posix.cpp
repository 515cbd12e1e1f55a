#include "platform/font_configuration.h"

namespace nimbra::platform {

FcConfig* load_font_configuration() { return FcInitLoadConfigAndFonts(); }

}  // namespace nimbra::platform
