// Puts every subsystem back to its state at program start, for callers that
// run several precompilations in one process (the tests, the fuzz harnesses).
#include "codegen/codegen.h"
#include "compile/compile.h"
#include "driver/diagnostics.h"
#include "driver/driver.h"
#include "driver/source_checks.h"
#include "hostvars/hostvars.h"

void resetPrecompilerState() {
    blockCommentDepth = 0;
    monitorFile.discard();
    dropHeldOutputs();
    forgetActivePasses();
    forgetDependencies();
    passSettings = PassSettings();
    runStatus = RunStatus();
    resetDiagnostics();
    forgetUndeclaredNames();
    setTimeOfDaySource(nullptr);
    resetHostVariableState();
    resetCompileState();
    resetCodegenState();
}
