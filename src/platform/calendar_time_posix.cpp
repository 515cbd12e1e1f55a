#include "platform/calendar_time.h"

namespace nimbra::platform {

bool utc_calendar_time(std::time_t moment, std::tm& parts) noexcept { return gmtime_r(&moment, &parts) != nullptr; }

bool local_calendar_time(std::time_t moment, std::tm& parts) noexcept {
  return localtime_r(&moment, &parts) != nullptr;
}

}  // namespace nimbra::platform
