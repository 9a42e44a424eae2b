// Command-line options and the option array handed to sqlainit.
#include "driver/driver.h"

void addOption(uint32_t, uint32_t) {}
