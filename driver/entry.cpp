// The precompiler's main flow: startup, the command line, one source pass
// and the end of the precompilation.
#include "driver/driver.h"

int vprepMain(int, char**) { return 1; }
