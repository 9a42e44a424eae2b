// Host-variable transfer: the allocation of an SQLDA with one sqlasetv line
// per host variable of its direction, the sqlasets line of a dynamic
// statement, and the address text that names a variable's storage.
#include "codegen/codegen.h"
#include "codegen/text_helpers.h"

#include "hostvars/hostvars.h"

uint16_t nextSqldaId = 1;

namespace {

// What the services' `use` says an entry is for.
enum Use : uint32_t { Input = 0, InputWithIndicator = 1, Output = 2, OutputWithIndicator = 3 };

}  // namespace

uint16_t emitSqldaAllocation(uint32_t value, uint16_t sectionNumber, bool input, std::ostream& out,
                             const std::vector<TokenEntry>& tokens) {
    uint16_t sqldaId = nextSqldaId++;
    // The run-time takes the id of sqlaaloc as a signed 16-bit number and
    // folds it back to the same slot as the unsigned ids elsewhere.
    out << "     _RC = sqlaaloc(" << int16_t(sqldaId) << ", " << int32_t(value) << ","
        << sectionNumber << ",NULL);// allocate an sqlda \n";

    const uint32_t plain = input ? Input : Output;
    const uint32_t withIndicator = input ? InputWithIndicator : OutputWithIndicator;
    uint16_t index = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        uint32_t use = tokens[i].use;
        if (use != plain && use != withIndicator) continue;
        // Copies: the registry is not changed by what is written here.
        Variable variable = findVariableById(int32_t(tokens[i].id));
        // The indicator is named by the next entry; when there is none the
        // line is written without one rather than read past the list.
        if (use == withIndicator && i + 1 < tokens.size()) {
            Variable indicator = findVariableById(int32_t(tokens[i + 1].id));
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
    out << "      sqlasetv(" << sqldaId << "," << index << " ," << variable.sqlType << ","
        << variable.length << "," << addressExpression(variable) << ",";
    if (indicator == nullptr)
        out << "NULL,NULL); // set host variable with no null indicator \n";
    else
        out << addressExpression(*indicator) << ",NULL); // set host variable with a null indicator \n";
}

void emitSetStatement(uint32_t value, std::ostream& out) {
    std::string address = addressExpression(findVariableById(int32_t(value)));
    // strlen takes the text itself, so the "&" of a non-pointer goes there.
    out << "     _RC  = sqlasets(strlen( " << trimmed(address, '&') << ")," << address << ",NULL);\n";
}

std::string addressExpression(const Variable& variable) {
    return (variable.isPointer == 0 ? "&" : "") + variable.qualifier + variable.name;
}
