// The rows of the code table: see code_table.h.
#include "interface/code_table.h"

namespace vantor {

namespace {

// The trailing comma separates the rows in the initializer below.
#define VANTOR_SQLCODE_ROW(name, code, sqlstate, text) {code, sqlstate, text},
constexpr CodeRow rows[] = {VANTOR_SQLCODES(VANTOR_SQLCODE_ROW)};
#undef VANTOR_SQLCODE_ROW

}  // namespace

CodeTable codeTable() { return {rows, sizeof rows / sizeof rows[0]}; }

const CodeRow* findCode(int32_t sqlcode) {
    // Rows are not in numeric order (-326 precedes -225), so a binary search would miss codes.
    for (const CodeRow& row : rows)
        if (row.sqlcode == sqlcode) return &row;
    return nullptr;
}

const char* sqlstateFor(int32_t sqlcode) {
    const CodeRow* row = findCode(sqlcode);
    // The row of -901 also gives 58004, so this result alone does not show an unlisted code.
    return row != nullptr ? row->sqlstate : "58004";
}

}  // namespace vantor
