// Host-variable transfer: the allocation of an SQLDA with one sqlasetv line
// per host variable of its direction, the sqlasets line of a dynamic
// statement, and the address text that names a variable's storage.
#include "codegen/codegen.h"
#include "codegen/line_text.h"
#include "codegen/text_helpers.h"

namespace vantor::codegen {

namespace {

// What the services' `use` says an entry is for.
enum Use : uint32_t { Input = 0, InputWithIndicator = 1, Output = 2, OutputWithIndicator = 3 };

// What addressExpression gives, appended to a std::string or a LineText.
template <class Text>
void appendAddressTo(Text& text, const Variable& variable) {
    if (variable.isPointer == 0) text += '&';
    text += variable.qualifier;
    text += variable.name;
}

}  // namespace

uint16_t emitSqldaAllocation(CodeGeneration& run, uint32_t value, uint16_t sectionNumber, bool input,
                             std::ostream& out, const std::vector<TokenEntry>& tokens) {
    uint16_t sqldaId = run.takeSqldaId();
    // The run-time takes the id of sqlaaloc as a signed 16-bit number and
    // folds it back to the same slot as the unsigned ids elsewhere.
    LineText line;
    line += "     _RC = sqlaaloc(";
    appendNumber(line, int16_t(sqldaId));
    line += ", ";
    appendNumber(line, int32_t(value));
    line += ",";
    appendNumber(line, sectionNumber);
    line += ",NULL);// allocate an sqlda \n";
    out << line;

    const uint32_t plain = input ? Input : Output;
    const uint32_t withIndicator = input ? InputWithIndicator : OutputWithIndicator;
    uint16_t index = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        uint32_t use = tokens[i].use;
        if (use != plain && use != withIndicator) continue;
        // A lookup that appends a placeholder leaves the records handed out
        // before where they are: the registry is a deque.
        const Variable& variable = findVariableById(run, int32_t(tokens[i].id));
        // The indicator is named by the next entry; when there is none the
        // line is written without one rather than read past the list.
        if (use == withIndicator && i + 1 < tokens.size()) {
            const Variable& indicator = findVariableById(run, int32_t(tokens[i + 1].id));
            emitSetVariable(variable, sqldaId, index, out, &indicator);
        } else {
            emitSetVariable(variable, sqldaId, index, out, nullptr);
        }
        ++index;
    }
    return sqldaId;
}

void emitSetVariable(const Variable& variable, uint16_t sqldaId, uint16_t index, std::ostream& out,
                     const Variable* indicator) {
    // Built whole and written at once: these lines make up much of a
    // generated file.
    LineText line;
    line += "      sqlasetv(";
    appendNumber(line, sqldaId);
    line += ",";
    appendNumber(line, index);
    line += " ,";
    appendNumber(line, variable.sqlType);
    line += ",";
    appendNumber(line, variable.length);
    line += ",";
    appendAddressTo(line, variable);
    line += ",";
    if (indicator == nullptr) {
        line += "NULL,NULL); // set host variable with no null indicator \n";
    } else {
        appendAddressTo(line, *indicator);
        line += ",NULL); // set host variable with a null indicator \n";
    }
    out << line;
}

void emitSetStatement(CodeGeneration& run, uint32_t value, std::ostream& out) {
    std::string address = addressExpression(findVariableById(run, int32_t(value)));
    // strlen takes the text itself, so the "&" of a non-pointer goes there.
    out << "     _RC  = sqlasets(strlen( " << trimmed(address, '&') << ")," << address << ",NULL);\n";
}

std::string addressExpression(const Variable& variable) {
    std::string address;
    appendAddress(address, variable);
    return address;
}

void appendAddress(std::string& text, const Variable& variable) { appendAddressTo(text, variable); }

}  // namespace vantor::codegen
