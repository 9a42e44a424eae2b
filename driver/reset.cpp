// Puts every subsystem back to its state at program start, for callers that
// run several precompilations in one process (the tests, the fuzz harnesses).
#include "codegen/codegen.h"
#include "compile/compile.h"
#include "driver/driver.h"
#include "hostvars/hostvars.h"

void resetPrecompilerState() {
    blockCommentDepth = 0;
    monitorFile.close();
    monitorFile.clear();
    forgetActivePasses();
    forgetDependencies();
    passSettings = PassSettings();
    setTimeOfDaySource(nullptr);
    resetHostVariableState();
    resetCompileState();
    resetCodegenState();
}
