// The host's ANSI code page: the host's own choice, else chosen once from the
// setting.
#include <new>
#include <string>
#include <variant>

#include "platform/code_page.h"
#include "platform/settings.h"

namespace nimbra::platform {

const CodePage& ansi_code_page() {
  if (const CodePage* chosen = ansi_code_page_override()) return *chosen;
  // Immutable once made: the code page, or the setting's value that names none.
  struct Unusable {
    std::string value;
  };
  static const std::variant<CodePage, Unusable> choice = []() -> std::variant<CodePage, Unusable> {
    const auto value = environment_setting("NIMBRA_ANSI_CODEPAGE");
    if (!value || value->empty()) return CodePage(system_ansi_code_page());
    try {
      return CodePage(ansi_code_page_setting(system_ansi_code_page()));
    } catch (const std::bad_alloc&) {
      throw;  // out of memory is no decoding or lookup failure
    } catch (const std::exception&) {
      return Unusable{*value};
    }
  }();
  if (const auto* page = std::get_if<CodePage>(&choice)) return *page;
  throw CodePageSettingError(std::get<Unusable>(choice).value);
}

}  // namespace nimbra::platform
