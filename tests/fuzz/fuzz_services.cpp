// The fuzz-driven services double: see fuzz_services.h.
#include "fuzz_services.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_bytes.h"
#include "interface/services.h"

namespace fuzz {
namespace {

ByteReader script;
bool useDefaultScript = true;
std::vector<char> lastMessage;
// The arbitrary host-variable IDs the double may still answer in this run.
int arbitraryIds = 0;

// Reached when the script is empty: the task list of a SELECT INTO with
// input and output variables and every check, so codegen runs its main path.
const TaskEntry defaultTasks[] = {{0, 0}, {3, 1}, {4, 1}, {8, 24}, {10, 0}, {11, 0}, {12, 0}, {13, 0}};

void setCode(sqlca* ca, int32_t code) {
    std::memset(ca, 0, sizeof *ca);
    std::memcpy(ca->sqlcaid, "SQLCA   ", 8);
    ca->sqlcabc = sizeof *ca;
    ca->sqlcode = code;
}

// Touches every byte the caller claims to hand over, so a length that runs
// past the text shows up under AddressSanitizer here.
unsigned touch(const char* text, std::size_t length) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += static_cast<unsigned char>(text[i]);
    return sum;
}

int32_t pickSqlcode() {
    switch (script.u8() % 10) {
        case 7: return 100;
        case 8: return -204;
        case 9: return -104;
        default: return 0;
    }
}

uint16_t pickStatementType() {
    switch (script.u8() % 6) {
        case 1: return 170;
        case 2: return 180;
        case 3: return 190;
        case 4: return script.u16();
        default: return 0;
    }
}

// A count of entries, now and then one the array has no room for.
uint32_t pickCount(uint32_t allocated, uint32_t small) {
    uint8_t b = script.u8();
    if (b < 240) return b % small;
    switch (b % 4) {
        case 0: return allocated;
        case 1: return allocated + 1;
        case 2: return allocated * 2;
        default: return 0xFFFFFFFFu;
    }
}

// Values come out of remainders, so that a script, which holds no NUL byte,
// can still ask for a zero.
uint32_t pickTaskValue() {
    switch (script.u8() % 5) {
        case 0: return script.u8() % 128;
        case 1: {  // a place: low half the start, high half the length
            uint32_t start = script.u8() % 200, length = script.u8() % 32;
            return start | (length << 16);
        }
        case 2: return 10;
        case 3: return script.u32();
        default: return 0;
    }
}

// A host-variable ID: now and then one that names no variable.  Rarely an
// arbitrary one, and only a few of those in one run: every lookup of an
// unknown ID dumps the whole registry into the monitor file and appends a
// placeholder to it, so the script, which is read round and round, would
// make the output grow with the square of the run's lookups and say nothing
// new.
uint32_t pickVariableId() {
    uint8_t b = script.u8();
    if (b < 252 || arbitraryIds == 0) return b % 16;
    --arbitraryIds;
    return script.u32();
}

void answerTasks(TaskArray* tasks) {
    if (useDefaultScript) {
        uint32_t count = std::min<uint32_t>(sizeof defaultTasks / sizeof defaultTasks[0], tasks->allocated);
        std::copy(defaultTasks, defaultTasks + count, tasks->entries());
        tasks->used = count;
        return;
    }
    uint32_t count = pickCount(tasks->allocated, 24);
    uint32_t written = std::min(count, tasks->allocated);
    for (uint32_t i = 0; i < written; ++i) {
        // Most entries are real tasks; a few are codes the walk must pass over.
        uint32_t code = script.u8() % 20;
        tasks->entries()[i].code = code;
        tasks->entries()[i].value = code == 5 ? pickVariableId() : pickTaskValue();
    }
    tasks->used = count;
}

void answerTokens(TokenArray* tokens) {
    uint32_t used = std::min(tokens->used, tokens->allocated);
    if (useDefaultScript) {
        // Alternate input and output, with an indicator now and then.
        for (uint32_t i = 0; i < used; ++i) tokens->entries()[i].use = i % 5 == 4 ? 9 : i % 4;
        return;
    }
    if (script.u8() % 8 == 0) {  // rewritten, as for OPEN
        uint32_t count = pickCount(tokens->allocated, 10);
        uint32_t written = std::min(count, tokens->allocated);
        for (uint32_t i = 0; i < written; ++i) {
            tokens->entries()[i].id = pickVariableId();
            tokens->entries()[i].use = script.u8() % 5;
        }
        tokens->used = count;
        return;
    }
    for (uint32_t i = 0; i < used; ++i) {
        uint8_t b = script.u8() % 6;
        tokens->entries()[i].use = b < 4 ? b : b == 4 ? 9 : script.u32();
    }
}

// The message the next sqlaintp_api call gives: bytes of the script, of any
// length the 256-byte buffer may or may not hold.
void pickMessage() {
    lastMessage.clear();
    if (useDefaultScript) {
        static const char text[] = "SQL0204N  \"T\" is an undefined name.";
        lastMessage.assign(text, text + sizeof text - 1);
        return;
    }
    std::size_t length = script.u8() % 202;
    if (length == 201) length = 300;
    for (std::size_t i = 0; i < length; ++i) lastMessage.push_back(char(script.u8()));
}

}  // namespace

void startScriptedServices(std::string_view bytes) {
    script = ByteReader(bytes);
    useDefaultScript = bytes.empty();
    lastMessage.clear();
    arbitraryIds = 32;
}

}  // namespace fuzz

using fuzz::script;
using fuzz::useDefaultScript;

extern "C" int sqlainit(uint16_t* programNameLength, const char* programName,
                        uint16_t* databaseNameLength, const char* databaseName, uint16_t*,
                        const char*, uint16_t* bindFileNameLength, const char* bindFileName,
                        OptionArray* options, unsigned char* programIdBuffer, void*,
                        struct sqlca* ca) {
    fuzz::touch(programName, *programNameLength);
    fuzz::touch(databaseName, *databaseNameLength);
    fuzz::touch(bindFileName, *bindFileNameLength);
    // The services read every entry the precompiler says it filled.
    for (uint32_t i = 0; i < options->used; ++i) fuzz::touch(reinterpret_cast<const char*>(&options->entries()[i]), 8);
    bool fails = !useDefaultScript && script.u8() % 32 == 0;
    fuzz::setCode(ca, fails ? -1013 : 0);
    fuzz::pickMessage();
    if (!fails)
        for (int i = 0; i < 40; ++i) programIdBuffer[i] = useDefaultScript ? uint8_t(i * 7) : script.u8();
    return 0;
}

extern "C" int sqlaahvr(uint16_t* nameLength, const char* name, uint16_t* sqlType,
                        uint16_t* sqlLength, int32_t*, uint16_t*, void*, struct sqlca* ca) {
    fuzz::touch(name, *nameLength);
    uint8_t b = useDefaultScript ? 2 : script.u8() % 16;
    fuzz::setCode(ca, b == 0 ? -313 : 0);
    fuzz::pickMessage();
    if (b == 1) {  // the services may leave other values in the record
        *sqlType = script.u16();
        *sqlLength = script.u16();
    }
    return 0;
}

extern "C" int sqlacmpl(uint16_t* textLength, const char* text, uint32_t*, TaskArray* tasks,
                        TokenArray* tokens, uint16_t* section, uint16_t* statementType,
                        unsigned char* area1, unsigned char* area2, unsigned char* area3, void*,
                        struct sqlca* ca) {
    fuzz::touch(text, *textLength);
    fuzz::touch(reinterpret_cast<const char*>(tokens->entries()),
                std::min(tokens->used, tokens->allocated) * sizeof(TokenEntry));
    fuzz::touch(reinterpret_cast<const char*>(area1), 1);
    fuzz::touch(reinterpret_cast<const char*>(area2), 1);
    fuzz::touch(reinterpret_cast<const char*>(area3), 1);
    int32_t code = useDefaultScript ? 0 : fuzz::pickSqlcode();
    *statementType = useDefaultScript ? 0 : fuzz::pickStatementType();
    if (useDefaultScript) {
        *section = 1;
    } else {
        uint8_t b = script.u8();
        *section = b < 200 ? b % 20 : script.u16();
    }
    fuzz::answerTasks(tasks);
    fuzz::answerTokens(tokens);
    fuzz::setCode(ca, code);
    if (!useDefaultScript) ca->sqlwarn[0] = script.u8() % 2 ? 'W' : ' ';
    fuzz::pickMessage();
    return 0;
}

extern "C" int sqlafini(uint16_t* saveFlag, void*, struct sqlca* ca) {
    fuzz::touch(reinterpret_cast<const char*>(saveFlag), sizeof *saveFlag);
    fuzz::setCode(ca, 0);
    ca->sqlwarn[6] = useDefaultScript ? 1 : script.u8() % 3;
    ca->sqlwarn[7] = useDefaultScript ? 0 : script.u8() % 3;
    return 0;
}

extern "C" int sqlaintp_api(char* buffer, int bufferSize, int, const char*, struct sqlca*) {
    if (bufferSize <= 0) return -1;
    std::size_t count = std::min<std::size_t>(fuzz::lastMessage.size(), std::size_t(bufferSize) - 1);
    if (count > 0) std::memcpy(buffer, fuzz::lastMessage.data(), count);
    buffer[count] = '\0';
    return int(count);
}
