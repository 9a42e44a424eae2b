// The vprep program: the precompiler's main flow lives in vprep_core.
#include "driver/driver.h"
#if defined(VANTOR_VPREP_SMALL_OBJECTS)
#include "driver/small_objects.h"
#endif

int main(int argc, char** argv) {
#if defined(VANTOR_VPREP_SMALL_OBJECTS)
    vantor::driver::useSmallObjectsInSqlite();
#endif
    return vantor::driver::vprepMain(argc, argv);
}
