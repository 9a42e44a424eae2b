// How a call's messages name what the program wrote: the statement by its
// line (or, for a statement whose text comes at run time, by the statement
// that ran on it) and each host variable by its name, as the package
// records them.  Built only when a failure or a warning is reported.
#include "interface/code_table.h"
#include "interface/codes.h"
#include "runtime/call.h"
#include "runtime/host_arrays.h"

namespace vantor::runtime {

namespace {

// The statement a call type on a prepared statement's section stands for.
const char* dynamicVerb(unsigned callType) {
    switch (callType) {
    case callPrepare: return "PREPARE ";
    case callExecutePrepared: return "EXECUTE ";
    case callDescribe: return "DESCRIBE ";
    case callDeallocate: return "DEALLOCATE ";
    case callOpen: return "OPEN of the cursor over ";
    case callClose: return "CLOSE of the cursor over ";
    default: return "FETCH of the cursor over ";
    }
}

}  // namespace

std::string statementWhere(const db::Section& section, unsigned callType) {
    const std::string number = "section " + std::to_string(section.number);
    // A prepared statement's section serves its PREPARE, EXECUTE and the
    // cursor over it, wherever they stand: the line it carries is only the
    // first of them, so the statement is named by what ran.
    if (section.kind == db::SectionKind::Dynamic && !section.cursorName.empty())
        return dynamicVerb(callType) + section.cursorName + " (" + number + ")";
    if (section.sourceLine == 0) return number;
    return "line " + std::to_string(section.sourceLine) + " (" + number + ")";
}

std::string Call::where() const {
    // A FETCH with a literal n has a section of its own, at its own line.
    const db::Section& named =
        calledSection != nullptr && calledSection->kind == db::SectionKind::ScrollFetch ? *calledSection : *entry.section;
    return statementWhere(named, callType);
}

namespace {

// "host variable qty", or "the input variable 2" where the package knows no
// name (the variables of an EXECUTE or OPEN ... USING of a prepared
// statement belong to no section).
std::string variableLabel(const std::vector<db::HostVariable>& known, size_t index, bool input) {
    const std::string name = variableName(known, index, input);
    return (index < known.size() && !known[index].name.empty() ? "host variable " : "the ") + name;
}

}  // namespace

Failure variableFailure(const Call& call, bool input, size_t index, Failure failure, int64_t element) {
    const std::vector<db::HostVariable>& known = input ? call.entry.section->inputs : call.entry.section->outputs;
    const std::string name = variableName(known, index, input);
    std::string text = call.where() + ": " + variableLabel(known, index, input);
    if (element >= 0) text += " (element " + std::to_string(element) + ")";
    // The conversions' messages go on from the variable's name ("is a
    // short, too narrow for ..."); a NULL's has the name in its advice.
    if (failure.sqlcode == sqlcodes::nullWithoutIndicator)
        text += " receives a NULL and has no indicator: add one (:" +
                (index < known.size() && !known[index].name.empty() ? name : std::string("v")) + " :ind)";
    else
        text += " " + failure.message;
    failure.message = std::move(text);
    return failure;
}

void noteTruncation(const Call& call, size_t index, int64_t element, Success& success) {
    if (success.truncated) return;
    success.truncated = true;
    std::string text = call.where() + ": " + variableLabel(call.entry.section->outputs, index, false);
    if (element >= 0) text += " (element " + std::to_string(element) + ")";
    success.warning = text + " holds the value cut short: declare it longer (an indicator gets the full length)";
}

std::string intoList(const Call& call) {
    const std::vector<db::HostVariable>& outputs = call.entry.section->outputs;
    if (outputs.empty()) return {};
    std::string list = " (INTO ";
    for (size_t i = 0; i < outputs.size(); ++i) list += (i == 0 ? "" : ", ") + variableName(outputs, i, false);
    return list + ")";
}

}  // namespace vantor::runtime
