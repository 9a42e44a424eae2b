// Which columns a change writes its host variables into, read from its
// text as db/parameter_targets.h reads it: an INSERT's column list (or the
// table's columns in order) against its VALUES rows, an UPDATE's SET
// assignments.  Only a value that is a host variable alone counts: an
// expression around it decides its own type.
#include "services/inexact_numbers.h"

#include <string_view>
#include <vector>

#include "db/parameter_targets.h"
#include "interface/letter_case.h"
#include "services/host_types.h"
#include "services/lexer.h"

namespace vantor::services {

std::string inexactNumberWarning(db::Connection& connection, const db::Section& section, const std::string& alias,
                                 StatementShapes& shapes) {
    // Only a character host variable can carry such a text, and only an
    // INSERT or an UPDATE stores one: the rest are not read at all.
    bool anyCharacters = false;
    for (const db::HostVariable& input : section.inputs)
        if (isCharacterHostType(input.sqlType)) anyCharacters = true;
    if (!anyCharacters || (!mayBeginWith(section.sql, "INSERT") && !mayBeginWith(section.sql, "UPDATE"))) return {};
    const db::ParameterTargets found = db::parameterTargets(section.sql);
    std::vector<db::ParameterTarget> targets;
    for (const db::ParameterTarget& target : found.targets)
        if (target.stored) targets.push_back(target);
    if (targets.empty() || found.tables.empty()) return {};
    const db::NamedTable& table = found.tables.front();
    bool characters = false;
    for (const db::ParameterTarget& target : targets)
        if (target.input <= int(section.inputs.size()) &&
            isCharacterHostType(section.inputs[std::size_t(target.input - 1)].sqlType))
            characters = true;
    if (!characters) return {};
    const std::vector<db::InexactColumn>* columns = shapes.inexactColumns(connection, table.name);
    if (columns == nullptr || columns->empty()) return {};
    for (const db::ParameterTarget& target : targets) {
        if (target.input > int(section.inputs.size())) continue;
        const db::HostVariable& variable = section.inputs[std::size_t(target.input - 1)];
        if (!isCharacterHostType(variable.sqlType)) continue;
        for (const db::InexactColumn& column : *columns) {
            if (target.position >= 0 ? column.position != target.position : !sameLetters(column.name, target.column))
                continue;
            return "the character host variable :" + variable.name + " goes into the column " + column.name +
                   " of " + table.written + ", declared " + column.declaredType + ", which database " + alias +
                   " keeps only as a double: a text of more than 15 digits is stored rounded without an error "
                   "(98765432109876543210.99 reads back 98765432109876543488); keep such decimals in a text "
                   "column, or on a database that keeps every declared digit";
        }
    }
    return {};
}

}  // namespace vantor::services
