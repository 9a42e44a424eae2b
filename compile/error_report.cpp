// The report written for a statement the services reject: code, line,
// message text and the host variables behind the statement's tokens.
#include <algorithm>

#include "compile/compile.h"

namespace vantor::compile {

void reportPrecompilerError(StatementCompilation& run, int line, std::ostream& out) {
    // A failed retrieval may leave anything in the buffer; show no text then.
    char message[256] = {};
    if (sqlaintp_api(message, 255, 60, "sqlzk001.mo", &sqlca) < 0) message[0] = '\0';
    message[255] = '\0';
    out << "\n* * * * Precompiler Error: " << sqlca.sqlcode << "At source line: " << line << "\n"
        << message << "\n"
        << "Variables used: \n"
        << "* * * * * * All Variables * * * * *";
    dumpTokenArray(run, out);
    out.flush();
}

void dumpTokenArray(StatementCompilation& run, std::ostream& out) {
    const TokenArray& tokenArray = *run.tokenArray();
    out << "\nToken Array  used: " << tokenArray.used << "\n";
    uint32_t count = std::min(tokenArray.used, tokenArray.allocated);
    for (uint32_t i = 0; i < count; ++i) {
        const TokenEntry& entry = tokenArray.entries()[i];
        Variable variable = findVariableById(run, int32_t(entry.id));
        out << entry.use << "  ";
        printVariable(out, variable) << "\n";
    }
}

}  // namespace vantor::compile
