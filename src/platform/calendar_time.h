// Broken-down calendar time of a moment, in UTC or in the host's time zone.
#pragma once

#include <ctime>

namespace nimbra::platform {

// Nothing (false) when the moment cannot be represented.
bool utc_calendar_time(std::time_t moment, std::tm& parts) noexcept;
bool local_calendar_time(std::time_t moment, std::tm& parts) noexcept;

}  // namespace nimbra::platform
