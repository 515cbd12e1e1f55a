#include "platform/calendar_time.h"

namespace nimbra::platform {

bool utc_calendar_time(std::time_t moment, std::tm& parts) noexcept { return gmtime_s(&parts, &moment) == 0; }

bool local_calendar_time(std::time_t moment, std::tm& parts) noexcept {
  return localtime_s(&parts, &moment) == 0;
}

}  // namespace nimbra::platform
