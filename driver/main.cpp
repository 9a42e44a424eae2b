// The vprep program: the precompiler's main flow lives in vprep_core.
#include "driver/driver.h"

int main(int argc, char** argv) { return vantor::driver::vprepMain(argc, argv); }
