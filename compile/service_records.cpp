// The program-wide records the precompiler hands to the services.
#include "compile/compile.h"

struct sqlca sqlca;
unsigned char programId[40];
