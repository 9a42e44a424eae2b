// The work areas that every statement compilation hands to the services,
// made once at start-up and reused for the whole run.
#include <cstring>

#include "compile/compile.h"

TaskArray* taskArray = nullptr;
TokenArray* tokenArray = nullptr;
unsigned char* compileArea1 = nullptr;
unsigned char* compileArea2 = nullptr;
unsigned char* compileArea3 = nullptr;
std::string referenceDelimiters;
uint16_t sectionNumber = 0;

namespace {

// Puts the areas into their start-up state; they are made only the first
// time, so a second start-up in the same process neither leaks nor moves
// them.
void prepareCompileAreas() {
    for (unsigned char** area : {&compileArea1, &compileArea2, &compileArea3}) {
        if (*area == nullptr) *area = new unsigned char;
        **area = 0x80;
    }
    if (taskArray == nullptr) taskArray = makeServiceArray<TaskArray>(taskArrayEntries);
    std::memset(taskArray->entries(), 0, taskArrayEntries * sizeof(TaskEntry));
    taskArray->allocated = taskArrayEntries;
    taskArray->used = 0;
    if (tokenArray == nullptr) tokenArray = makeServiceArray<TokenArray>(tokenArrayEntries);
    std::memset(tokenArray->entries(), 0, tokenArrayEntries * sizeof(TokenEntry));
    tokenArray->allocated = tokenArrayEntries;
    tokenArray->used = 0;
    referenceDelimiters = ":, ()=";
}

}  // namespace

void createCompileAreas() { prepareCompileAreas(); }

void resetCompileState() {
    std::memset(&sqlca, 0, sizeof sqlca);
    std::memset(programId, 0, sizeof programId);
    sectionNumber = 0;
    prepareCompileAreas();
}
