// Time of day and the date and time texts of the monitor file.
#include "driver/driver.h"

int normalizeTimeOfDay(long seconds) { return static_cast<int>(seconds); }
int currentTimeOfDay() { return 0; }
std::string formatTimeOfDay(int) { return {}; }
std::string formatToday() { return {}; }
