// A scripted stand-in for the precompiler services.  It defines the five
// service calls, answers each from the script the test set up, and records
// everything it was passed, so precompiler tests can check both directions
// of the seam without a database.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/services.h"

namespace scripted {

struct InitCall {
    std::string programName;
    std::string databaseName;
    std::string bindFileName;
    bool passwordLengthNull = false;
    bool passwordNull = false;
    bool reservedNull = false;
    std::vector<OptionEntry> options;
    uint32_t optionsAllocated = 0;
};

struct HostVariableCall {
    std::string name;
    uint16_t sqlType = 0;
    uint16_t sqlLength = 0;
    int32_t id = 0;
    uint16_t location = 0;
};

struct CompileCall {
    std::string text;  // exactly the characters passed, `textLength` of them
    uint16_t textLength = 0;
    uint32_t lineNumber = 0;
    std::vector<TokenEntry> tokens;  // the used entries, as received
    uint32_t tokensAllocated = 0;
    uint32_t tasksAllocated = 0;
    std::array<unsigned char, 3> areas{};
};

// The answer to one sqlacmpl call.
struct CompileAnswer {
    int32_t sqlcode = 0;
    std::vector<TaskEntry> tasks;
    // New `use` values for the used token entries, in order; entries beyond
    // the list keep what the precompiler wrote.
    std::vector<uint32_t> uses;
    // When set, replaces the used token entries and their count (as at OPEN).
    std::optional<std::vector<TokenEntry>> tokens;
    uint16_t sectionNumber = 0;
    uint16_t statementType = 0;
    // Text sqlaintp_api gives while this answer's sqlcode is in sqlca.
    std::string message;
};

struct Script {
    int32_t initSqlcode = 0;
    std::string initMessage;
    std::array<unsigned char, 40> programId{};
    // sqlcode for each sqlaahvr call, by the variable's name; 0 otherwise.
    std::function<int32_t(const HostVariableCall&)> hostVariableAnswer;
    // Answers for sqlacmpl, taken in order; when they run out, `compile` is
    // asked, and when it is empty too the statement gets no tasks.
    std::deque<CompileAnswer> answers;
    std::function<CompileAnswer(const CompileCall&)> compile;
    bool accessProgramCreated = true;
    bool bindFileCreated = false;
    // sqlaintp_api fails (returns a negative value, writes nothing).
    bool messageFails = false;
};

struct Record {
    std::vector<InitCall> inits;
    std::vector<HostVariableCall> hostVariables;
    std::vector<CompileCall> compiles;
    std::vector<uint16_t> finiSaveFlags;
    int messageCalls = 0;
    int lastBufferSize = 0;
    int lastLineWidth = 0;
    std::string lastMessageFile;
};

// The script the calls answer from and what they were passed.  reset()
// clears both.
Script& script();
Record& record();
void reset();

}  // namespace scripted
