// The report written for a statement the services reject: code, line,
// message text and the host variables behind the statement's tokens.
#include <algorithm>

#include "compile/compile.h"
#include "hostvars/hostvars.h"

void reportPrecompilerError(int line, std::ostream& out) {
    // A failed retrieval may leave anything in the buffer; show no text then.
    char message[256] = {};
    if (sqlaintp_api(message, 255, 60, "sqlzk001.mo", &sqlca) < 0) message[0] = '\0';
    message[255] = '\0';
    out << "\n* * * * Precompiler Error: " << sqlca.sqlcode << "At source line: " << line << "\n"
        << message << "\n"
        << "Variables used: \n"
        << "* * * * * * All Variables * * * * *";
    dumpTokenArray(out);
    out.flush();
}

void dumpTokenArray(std::ostream& out) {
    out << "\nToken Array  used: " << tokenArray->used << "\n";
    uint32_t count = std::min(tokenArray->used, tokenArray->allocated);
    for (uint32_t i = 0; i < count; ++i) {
        const TokenEntry& entry = tokenArray->entries()[i];
        Variable variable = findVariableById(int32_t(entry.id));
        out << entry.use << "  ";
        printVariable(out, variable) << "\n";
    }
}
