// Loading the system's fontconfig configuration parses some fifty rule files,
// most of a command's start-up. The provider needs none of those rules: it
// asks for exact family names and checks the family it gets. So the
// configuration searched first names only the system's font and cache
// folders (those of fontconfig's stock configuration); the system's own is
// loaded only when a request finds none of its families there.
#include "platform/font_configuration.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace nimbra::platform {
namespace {

// The folders of the stock fonts.conf (the xdg one stands for the fonts
// folder of $XDG_DATA_HOME and of each $XDG_DATA_DIRS entry), and the
// rejection of bitmap fonts of Debian's default 70-no-bitmaps.conf.
constexpr const char* kFolderConfiguration =
    "<?xml version=\"1.0\"?>\n"
    "<fontconfig>\n"
    "  <dir>/usr/share/fonts</dir>\n"
    "  <dir>/usr/local/share/fonts</dir>\n"
    "  <dir prefix=\"xdg\">fonts</dir>\n"
    "  <dir>~/.fonts</dir>\n"
    "  <cachedir>/var/cache/fontconfig</cachedir>\n"
    "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n"
    "  <cachedir>~/.fontconfig</cachedir>\n"
    "  <selectfont><rejectfont><pattern>\n"
    "    <patelt name=\"scalable\"><bool>false</bool></patelt>\n"
    "  </pattern></rejectfont></selectfont>\n"
    "</fontconfig>\n";

struct ConfigDestroyer {
  void operator()(FcConfig* c) const noexcept { FcConfigDestroy(c); }
};

// Whether a font folder that exists, and every folder below it, has a cache
// that is up to date. Scanning a folder without the system's rules would
// write a cache without the fixes its scan rules make, which the system's
// configuration would then read.
bool cached(FcConfig* config, const FcChar8* folder) {
  struct stat info {};
  if (::stat(reinterpret_cast<const char*>(folder), &info) != 0 || !S_ISDIR(info.st_mode)) return true;
  FcCache* cache = FcDirCacheLoad(folder, config, nullptr);
  if (cache == nullptr) return false;
  bool all = true;
  for (int i = 0; all && i < FcCacheNumSubdir(cache); ++i) all = cached(config, FcCacheSubdir(cache, i));
  FcDirCacheUnload(cache);
  return all;
}

FcConfig* load_folder_configuration() {
  std::unique_ptr<FcConfig, ConfigDestroyer> config(FcConfigCreate());
  if (!config) return nullptr;
  if (!FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(kFolderConfiguration), FcTrue))
    return nullptr;
  FcStrList* folders = FcConfigGetFontDirs(config.get());
  if (folders == nullptr) return nullptr;
  bool all_cached = true;
  while (const FcChar8* folder = FcStrListNext(folders)) {
    if (!(all_cached = cached(config.get(), folder))) break;
  }
  FcStrListDone(folders);
  if (!all_cached || !FcConfigBuildFonts(config.get())) return nullptr;
  return config.release();
}

// A configuration chosen through fontconfig's own variables is used as it is.
bool configuration_chosen() {
  for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

FcConfig* load_font_configuration() {
  if (!configuration_chosen()) {
    if (FcConfig* folders = load_folder_configuration()) return folders;
  }
  return FcInitLoadConfigAndFonts();
}

FcConfig* load_fallback_font_configuration() { return FcInitLoadConfigAndFonts(); }

}  // namespace nimbra::platform
