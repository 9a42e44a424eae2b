// The work areas that every statement compilation hands to the services,
// made once per precompilation and reused for its whole run.
#include <cstring>

#include "compile/compile.h"

namespace vantor::compile {

void createCompileAreas(StatementCompilation& run) {
    // Made only the first time, so that a second start-up of the same run
    // neither leaks nor moves them.
    for (unsigned char** area : {&run.compileArea1_, &run.compileArea2_, &run.compileArea3_}) {
        if (*area == nullptr) *area = new unsigned char;
        **area = 0x80;
    }
    if (run.taskArray_ == nullptr) run.taskArray_ = makeServiceArray<TaskArray>(taskArrayEntries);
    std::memset(run.taskArray_->entries(), 0, taskArrayEntries * sizeof(TaskEntry));
    run.taskArray_->allocated = taskArrayEntries;
    run.taskArray_->used = 0;
    if (run.tokenArray_ == nullptr) run.tokenArray_ = makeServiceArray<TokenArray>(tokenArrayEntries);
    std::memset(run.tokenArray_->entries(), 0, tokenArrayEntries * sizeof(TokenEntry));
    run.tokenArray_->allocated = tokenArrayEntries;
    run.tokenArray_->used = 0;
    run.referenceDelimiters_ = ":, ()=";
}

// Every precompilation starts from a clean communication area, as the first
// one of a process does.  The registry reports its failed lookups into the
// monitor file.
StatementCompilation::StatementCompilation() {
    std::memset(&sqlca, 0, sizeof sqlca);
    reportLookupFailuresTo(&monitorFile_);
}

StatementCompilation::~StatementCompilation() {
    for (unsigned char* area : {compileArea1_, compileArea2_, compileArea3_}) delete area;
    if (taskArray_ != nullptr) freeServiceArray(taskArray_);
    if (tokenArray_ != nullptr) freeServiceArray(tokenArray_);
}

}  // namespace vantor::compile
