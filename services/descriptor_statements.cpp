// The services' side of SQL descriptors: the section and tasks of ALLOCATE,
// DEALLOCATE, SET and GET DESCRIPTOR, and of the statements that take
// their values from a descriptor or put their columns or row into one.
// What the run-time does with them is in runtime/sql_descriptors.cpp.
#include <algorithm>

#include "interface/code_table.h"
#include "interface/codes.h"
#include "services/host_types.h"
#include "services/session.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

namespace {

// A descriptor name held in a host variable is read as text.
Status checkNameVariable(const db::HostVariable& variable) {
    if (variable.sqlType == 452 || variable.sqlType == 460) return {};
    return fail(codes::typeMismatch,
                "host variable " + variable.name + " cannot hold a descriptor name: use a char array");
}

// How a use section names a descriptor: none, "?k" held in input
// variable k (the names held stand in text order), "=name" written.
std::string nameSpec(const DescriptorName& name, const DescriptorName& other) {
    if (!name.given) return std::string();
    if (name.ref < 0) return "=" + name.name;
    return other.ref >= 0 && other.ref < name.ref ? "?1" : "?0";
}

}  // namespace

Status Session::compileSqlDescriptor(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    if (statement.descriptorIn.ref >= 0)
        if (Status status = checkNameVariable(c.variables[std::size_t(statement.descriptorIn.ref)]); !status.ok())
            return status;
    c.section.kind = db::SectionKind::SqlDescriptor;
    c.section.sql = statement.descriptorWork;
    c.section.cursorName = statement.descriptorIn.name;
    addCall(c, callDescriptor, false);
    return placeSection(c);
}

// The section holds the target's number (0: the statement whose name a
// host variable holds, the first of the inputs), the descriptor the values
// come from and the one the columns or row go into, and for DESCRIBE INPUT
// the word "input", a line each.  Its inputs are the names held in host
// variables, in the order they stand.
Status Session::compileDescriptorUse(Compilation& c, uint16_t target, uint32_t callType, bool canFindNoRow) {
    const ParsedStatement& statement = c.statement;
    for (std::size_t k = 0; k < statement.roles.size(); ++k) {
        const int ref = int(k);
        if (ref == statement.descriptorIn.ref || ref == statement.descriptorOut.ref) {
            if (Status status = checkNameVariable(c.variables[k]); !status.ok()) return status;
            continue;
        }
        if (ref == statement.connectionRef || ref == statement.statementRef) continue;
        return fail(codes::syntaxError, "a statement that uses an SQL descriptor takes its values and its columns "
                                        "through descriptors only: put the host variable's value in one with SET "
                                        "DESCRIPTOR");
    }
    db::Section use;
    use.kind = db::SectionKind::DescriptorUse;
    use.sql = std::to_string(target) + "\n" + nameSpec(statement.descriptorIn, statement.descriptorOut) + "\n" +
              nameSpec(statement.descriptorOut, statement.descriptorIn) + "\n" + (statement.describeInput ? "input" : "");
    use.statement = c.section.statement;
    use.sourceLine = c.line;
    use.inputs = c.section.inputs;
    use.cursorName = statement.name;
    c.section = std::move(use);
    addCall(c, callType, canFindNoRow);
    return placeSection(c);
}

}  // namespace vantor::services
