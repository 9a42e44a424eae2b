// The texts a statement's tasks write beyond one line: the prologue that
// declares what every generated call uses, the SQLDA include and the start
// of a database under its name.
#include <cstdio>

#include "codegen/codegen.h"
#include "codegen/text_helpers.h"
#include "compile/compile.h"
#include "interface/codes.h"

void emitPrologue(std::ostream& out) {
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
    // Formatted apart so the stream keeps writing decimal numbers after.
    for (int i = 0; i < 40; ++i) {
        if (i % 10 == 0) out << "\n       ";
        char value[8];
        std::snprintf(value, sizeof value, "0x%x", unsigned(programId[i]));
        out << value << (i < 39 ? "," : "");
    }
    out << "};\n\n";
}

void emitSqldaInclude(std::ostream& out) { out << "#include <sqlda.h>\n"; }

void emitDatabaseStart(char mode, const std::string& text, uint32_t value, std::ostream& out) {
    // The low half of the value is a 0-based offset here.
    std::string name = textPlace(text, vantor::placeStart(value), vantor::placeLength(value));
    out << "\n  unsigned char dbname[]= \"" << name << "\";\n"
        << "     _RC = sqlestrd(dbname, '" << mode << "',&sqlca);\n";
}
