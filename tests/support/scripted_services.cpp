// The scripted services: see scripted_services.h.
#include "scripted_services.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace scripted {
namespace {

// These three objects last for the whole process, so what one test scripts or records is still
// there for the next one until reset() runs.
Script theScript;
Record theRecord;
// setCode replaces this each time a call fills a sqlca, and sqlaintp_api reads it without looking
// at the sqlca it is given. The text therefore belongs to the latest call that set a code.
std::string currentMessage;

std::string text(const char* characters, const uint16_t* length) {
    // A null pointer and an empty text both come out as an empty string, so the names in the
    // record can't tell them apart.
    if (characters == nullptr || length == nullptr) return {};
    return std::string(characters, *length);
}

void setCode(sqlca* ca, int32_t code, const std::string& message) {
    // Clearing the whole area also wipes the warning bytes, so a call that reports warnings must
    // set them after setCode.
    std::memset(ca, 0, sizeof *ca);
    std::memcpy(ca->sqlcaid, "SQLCA   ", 8);
    ca->sqlcabc = sizeof *ca;
    ca->sqlcode = code;
    currentMessage = message;
}

}  // namespace

Script& script() { return theScript; }
Record& record() { return theRecord; }

// Assigning fresh objects brings back the defaults, and references a test got earlier from
// script() or record() stay valid.
void reset() {
    theScript = Script{};
    theRecord = Record{};
    currentMessage.clear();
}

}  // namespace scripted

using namespace scripted;

extern "C" int sqlainit(uint16_t* programNameLength, const char* programName,
                        uint16_t* databaseNameLength, const char* databaseName,
                        uint16_t* passwordLength, const char* password,
                        uint16_t* bindFileNameLength, const char* bindFileName,
                        OptionArray* options, unsigned char* programIdBuffer,
                        void* reserved, struct sqlca* ca) {
    InitCall call;
    call.programName = text(programName, programNameLength);
    call.databaseName = text(databaseName, databaseNameLength);
    call.bindFileName = text(bindFileName, bindFileNameLength);
    // Of the password, only whether its two pointers were null is kept, not its text.
    call.passwordLengthNull = passwordLength == nullptr;
    call.passwordNull = password == nullptr;
    call.reservedNull = reserved == nullptr;
    if (options != nullptr) {
        call.optionsAllocated = options->allocated;
        // The used count is capped at the allocated one, so 12 used of 10 allocated copies 10
        // entries and doesn't read past the array.
        call.options.assign(options->entries(),
                            options->entries() + std::min(options->used, options->allocated));
    }
    theRecord.inits.push_back(call);
    setCode(ca, theScript.initSqlcode, theScript.initMessage);
    // A positive sqlcode still delivers the program id; a negative one leaves the caller's buffer
    // as it was.
    if (theScript.initSqlcode >= 0 && programIdBuffer != nullptr)
        std::memcpy(programIdBuffer, theScript.programId.data(), 40);
    return 0;
}

extern "C" int sqlaahvr(uint16_t* nameLength, const char* name, uint16_t* sqlType,
                        uint16_t* sqlLength, int32_t* id, uint16_t* location, void*,
                        struct sqlca* ca) {
    HostVariableCall call;
    call.name = text(name, nameLength);
    call.sqlType = *sqlType;
    call.sqlLength = *sqlLength;
    call.id = *id;
    call.location = *location;
    theRecord.hostVariables.push_back(call);
    // The call is recorded before the script is asked, so a rejected variable also appears in the
    // record. A non-zero code of either sign gets the same message.
    int32_t code = theScript.hostVariableAnswer ? theScript.hostVariableAnswer(call) : 0;
    setCode(ca, code, code == 0 ? "" : "host variable rejected");
    return 0;
}

extern "C" int sqlacmpl(uint16_t* textLength, const char* statement, uint32_t* lineNumber,
                        TaskArray* tasks, TokenArray* tokens, uint16_t* section,
                        uint16_t* statementType, unsigned char* area1, unsigned char* area2,
                        unsigned char* area3, void*, struct sqlca* ca) {
    CompileCall call;
    call.textLength = *textLength;
    call.text = std::string(statement, *textLength);
    call.lineNumber = *lineNumber;
    call.tokensAllocated = tokens->allocated;
    call.tasksAllocated = tasks->allocated;
    call.tokens.assign(tokens->entries(),
                       tokens->entries() + std::min(tokens->used, tokens->allocated));
    call.areas = {*area1, *area2, *area3};
    theRecord.compiles.push_back(call);

    CompileAnswer answer;
    // A queued answer goes before the compile function and serves one call. With neither, the
    // default answer stands: sqlcode 0, no tasks and section 0.
    if (!theScript.answers.empty()) {
        answer = theScript.answers.front();
        theScript.answers.pop_front();
    } else if (theScript.compile) {
        answer = theScript.compile(call);
    }

    // Tasks beyond the allocated room are dropped: three answers with room for two write two and
    // set used to 2.
    uint32_t taskCount = std::min<uint32_t>(uint32_t(answer.tasks.size()), tasks->allocated);
    std::copy(answer.tasks.begin(), answer.tasks.begin() + taskCount, tasks->entries());
    tasks->used = taskCount;
    if (answer.tokens) {
        uint32_t count = std::min<uint32_t>(uint32_t(answer.tokens->size()), tokens->allocated);
        std::copy(answer.tokens->begin(), answer.tokens->begin() + count, tokens->entries());
        tokens->used = count;
    }
    // This runs after a token replacement, so the new uses apply to the replaced entries and their
    // count. With three tokens in use, a list of two values leaves the third token's use alone.
    for (uint32_t i = 0; i < answer.uses.size() && i < tokens->used; ++i)
        tokens->entries()[i].use = answer.uses[i];
    *section = answer.sectionNumber;
    *statementType = answer.statementType;
    setCode(ca, answer.sqlcode, answer.message);
    return 0;
}

extern "C" int sqlafini(uint16_t* saveFlag, void*, struct sqlca* ca) {
    theRecord.finiSaveFlags.push_back(*saveFlag);
    setCode(ca, 0, "");
    // As the real services: nothing is created without the save flag, and a
    // bind file created is written under the name sqlainit was given.
    bool save = *saveFlag == 1;
    // These must come after setCode, which zeroes sqlwarn. The flags are the numbers 1 and 0, not
    // characters.
    ca->sqlwarn[6] = save && theScript.accessProgramCreated ? 1 : 0;
    ca->sqlwarn[7] = save && theScript.bindFileCreated ? 1 : 0;
    // The latest sqlainit call supplies the name. Without a recorded call or with an empty name,
    // the flag stays set but no file is written.
    if (ca->sqlwarn[7] == 1 && !theRecord.inits.empty() && !theRecord.inits.back().bindFileName.empty())
        std::ofstream(theRecord.inits.back().bindFileName, std::ios::binary | std::ios::trunc) << "scripted bind file\n";
    return 0;
}

extern "C" int sqlaintp_api(char* buffer, int bufferSize, int lineWidth, const char* messageFile,
                            struct sqlca*) {
    ++theRecord.messageCalls;
    theRecord.lastBufferSize = bufferSize;
    theRecord.lastLineWidth = lineWidth;
    theRecord.lastMessageFile = messageFile != nullptr ? messageFile : "";
    if (theScript.messageFails || bufferSize <= 0) return -1;
    // One byte is kept for the terminating zero, so a 15-character message in a buffer of 10 is
    // cut to 9 characters and 9 is returned.
    std::size_t count = std::min<std::size_t>(currentMessage.size(), std::size_t(bufferSize) - 1);
    std::memcpy(buffer, currentMessage.data(), count);
    buffer[count] = '\0';
    return int(count);
}
