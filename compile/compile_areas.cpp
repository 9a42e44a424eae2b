// The work areas that every statement compilation hands to the services,
// made once per precompilation and reused for its whole run.
#include <cstring>

#include "compile/compile.h"

void createCompileAreas(StatementCompilation& run) {
    // Made only the first time, so that a second start-up of the same run
    // neither leaks nor moves them.
    for (unsigned char** area : {&run.compileArea1, &run.compileArea2, &run.compileArea3}) {
        if (*area == nullptr) *area = new unsigned char;
        **area = 0x80;
    }
    if (run.taskArray == nullptr) run.taskArray = makeServiceArray<TaskArray>(taskArrayEntries);
    std::memset(run.taskArray->entries(), 0, taskArrayEntries * sizeof(TaskEntry));
    run.taskArray->allocated = taskArrayEntries;
    run.taskArray->used = 0;
    if (run.tokenArray == nullptr) run.tokenArray = makeServiceArray<TokenArray>(tokenArrayEntries);
    std::memset(run.tokenArray->entries(), 0, tokenArrayEntries * sizeof(TokenEntry));
    run.tokenArray->allocated = tokenArrayEntries;
    run.tokenArray->used = 0;
    run.referenceDelimiters = ":, ()=";
}

// Every precompilation starts from a clean communication area, as the first
// one of a process does.
StatementCompilation::StatementCompilation() { std::memset(&sqlca, 0, sizeof sqlca); }

StatementCompilation::~StatementCompilation() {
    for (unsigned char* area : {compileArea1, compileArea2, compileArea3}) delete area;
    if (taskArray != nullptr) freeServiceArray(taskArray);
    if (tokenArray != nullptr) freeServiceArray(tokenArray);
}
