// The Variable record's own operations: naming, typing and its one-line print.
#include "hostvars/hostvars.h"

namespace vantor::hostvars {

namespace {

// Removes every leading and trailing `c`.
void trimEnds(std::string& text, char c) {
    std::size_t first = text.find_first_not_of(c);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(c) + 1);
    text.erase(0, first);
}

}  // namespace

void setName(Variable& variable, const std::string& text) {
    // Blanks go first, so "; x ;" keeps its inner blanks but " x; " is bare.
    // A text of blanks and semicolons alone names nothing, whatever their order.
    std::string name = text;
    if (name.find_first_not_of(" ;") == std::string::npos) name.clear();
    trimEnds(name, ' ');
    trimEnds(name, ';');
    variable.name = name;
}

void setFromType(Variable& variable, const Vtype& type) {
    variable.length = uint16_t(type.length);
    variable.sqlType = uint16_t(type.sqlType);
    variable.typeName = type.name;
    variable.typeFlag = type.flag;
    variable.isPointer = 0;
}

void markUnknown(Variable& variable) {
    variable.length = 0;
    variable.sqlType = 0;
    variable.typeName = "Unknown variable - should be SQLDA";
    variable.typeFlag = 0;
    variable.isPointer = 0;
}

std::ostream& printVariable(std::ostream& out, const Variable& variable) {
    out << "Name: " << variable.name << "  Len: " << unsigned(variable.length)
        << "  Type: " << unsigned(variable.sqlType) << " " << variable.typeName
        << " ID: " << variable.id << "\n";
    return out;
}

}  // namespace vantor::hostvars
