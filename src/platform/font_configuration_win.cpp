// Windows has no fontconfig configuration of its own: the library carries one
// that reads the Windows fonts folders and keeps its cache in the user's local
// application data. Under Wine the Unix font folders are read as well, through
// the drive that maps the Unix root.
#include "platform/font_configuration.h"

#include <windows.h>

#include <memory>
#include <string>

namespace nimbra::platform {
namespace {

bool running_on_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string configuration_text() {
  std::string text =
      "<?xml version=\"1.0\"?>\n"
      "<fontconfig>\n"
      "  <dir>WINDOWSFONTDIR</dir>\n"
      "  <dir>WINDOWSUSERFONTDIR</dir>\n";
  if (running_on_wine()) {
    text +=
        "  <dir>Z:/usr/share/fonts</dir>\n"
        "  <dir>Z:/usr/local/share/fonts</dir>\n";
  }
  text +=
      "  <cachedir>LOCAL_APPDATA_FONTCONFIG_CACHE</cachedir>\n"
      "</fontconfig>\n";
  return text;
}

struct ConfigDestroyer {
  void operator()(FcConfig* c) const noexcept { FcConfigDestroy(c); }
};

}  // namespace

FcConfig* load_font_configuration() {
  std::unique_ptr<FcConfig, ConfigDestroyer> config(FcConfigCreate());
  if (!config) return nullptr;
  const std::string text = configuration_text();
  if (!FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue))
    return nullptr;
  if (!FcConfigBuildFonts(config.get())) return nullptr;
  return config.release();
}

FcConfig* load_fallback_font_configuration() { return nullptr; }

}  // namespace nimbra::platform
