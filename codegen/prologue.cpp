// The texts a statement's tasks write beyond one line: the prologue that
// declares what every generated call uses, the SQLDA include and the start
// of a database under its name.
#include <cstdio>

#include "codegen/codegen.h"
#include "codegen/text_helpers.h"
#include "interface/codes.h"

namespace vantor::codegen {

namespace {

// The identifier's 40 bytes and the array's end; where they stand is noted.
void emitProgramIdBytes(CodeGeneration& run, std::ostream& out) {
    for (int line = 0; line < 4; ++line) {
        out << "\n       ";
        // Taken after the indent: a #line directive goes before it.
        const std::streampos at = out.tellp();
        if (at != std::streampos(-1)) run.noteProgramIdPlace(out, std::size_t(std::streamoff(at)));
        out << programIdLine(run.programId(), line);
    }
    out << "};\n\n";
}

// The prologue of a file precompiled with /T: the same names, each the
// calling thread's own.  sqlca is the run-time's area for the thread
// (vantor_sqlca); the flags and _RC are the file's, per thread.  Static, so
// that several such files link as they are; the headers then declare
// nothing weak.
void emitPerThreadPrologue(std::ostream& out) {
    out << "#define VANTOR_PER_THREAD 1\n"
           "#include <sqlda.h>   // sqlda structure \n"
           "#include <sqlca.h>   // sqlca structre \n"
           "#include <sqlaprep.h> // api(s) for most calls \n"
           "#include <sqlenv.h>   // api(s) for start & stop db \n"
           "[[maybe_unused]] static thread_local sqlca& sqlca = *vantor_sqlca(); \n"
           "typedef int  Boolean; \n"
           "#define false 0\n"
           "#define true 1 \n"
           "[[maybe_unused]] static thread_local Boolean _sqlfound = false;\n"
           "[[maybe_unused]] static thread_local Boolean _sqlerror = false;\n"
           "[[maybe_unused]] static thread_local Boolean _sqlwarn = false; \n"
           "[[maybe_unused]] static thread_local int _RC;\n"
           "const unsigned char sqla_program_id[40] = {";
}

}  // namespace

std::string programIdLine(const unsigned char* programId, int line) {
    // Formatted apart so the stream keeps writing decimal numbers after.
    std::string text;
    for (int i = line * 10; i < line * 10 + 10; ++i) {
        char value[8];
        std::snprintf(value, sizeof value, "0x%x", unsigned(programId[i]));
        text += value;
        if (i < 39) text += ',';
    }
    return text;
}

void CodeGeneration::noteProgramIdPlace(const std::ostream& out, std::size_t offset) {
    programIdPlaces_.push_back({&out, offset});
}

std::vector<std::size_t> CodeGeneration::takeProgramIdPlaces(const std::ostream& out) {
    std::vector<std::size_t> places;
    auto kept = programIdPlaces_.begin();
    for (const ProgramIdPlace& place : programIdPlaces_) {
        if (place.stream == &out) places.push_back(place.offset);
        else *kept++ = place;
    }
    programIdPlaces_.erase(kept, programIdPlaces_.end());
    return places;
}

void emitPrologue(CodeGeneration& run, std::ostream& out) {
    if (run.perThread()) {
        emitPerThreadPrologue(out);
        emitProgramIdBytes(run, out);
        return;
    }
    out << "#include <sqlda.h>   // sqlda structure \n"
           "#include <sqlca.h>   // sqlca structre \n"
           "#include <sqlaprep.h> // api(s) for most calls \n"
           "#include <sqlenv.h>   // api(s) for start & stop db \n"
           "sqlca sqlca; \n"
           "typedef int  Boolean; \n"
           "#define false 0\n"
           "#define true 1 \n"
           "Boolean _sqlfound = false;\n"
           "Boolean _sqlerror = false;\n"
           "Boolean _sqlwarn = false; \n"
           "int _RC;\n"
           "const unsigned char sqla_program_id[40] = {";
    emitProgramIdBytes(run, out);
}

void emitSqldaInclude(std::ostream& out) { out << "#include <sqlda.h>\n"; }

void emitDatabaseStart(char mode, const std::string& text, uint32_t value, std::ostream& out) {
    // The low half of the value is a 0-based offset here.
    std::string name = textPlace(text, vantor::placeStart(value), vantor::placeLength(value));
    out << "\n  unsigned char dbname[]= \"" << name << "\";\n"
        << "     _RC = sqlestrd(dbname, '" << mode << "',&sqlca);\n";
}

}  // namespace vantor::codegen
