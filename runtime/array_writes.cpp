// Values out of host arrays: an INSERT, UPDATE or DELETE (and EXECUTE of a
// prepared change) whose input variables are arrays runs once per element,
// as one statement: every element's run or none, sqlerrd[2] the rows all of
// them changed.  A single variable among the arrays gives the same value to
// every element's run.  `FOR n` (a literal, or a variable the input SQLDA
// holds first) uses the first n elements only.
//
// The parameters are planned once per set of variables, for element 0, as
// for a single run (planInput); each element moves every parameter on by
// its stride.  The backend runs the elements its own way
// (Statement::runEach): SQLite steps the one prepared statement per
// element inside a savepoint, PostgreSQL sends every run in one round trip.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "interface/code_table.h"
#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/host_arrays.h"

namespace vantor::runtime {

namespace {

__attribute__((cold)) Failure misuse(const Call& call, std::string message) {
    return Failure{sqlcodes::hostArrayMisuse, "", call.where() + ": " + std::move(message)};
}

// What a section's FOR clause says (db::Section::cursorName of a change):
// nothing, a literal, or the variable that the input SQLDA holds first.
struct ForClause {
    bool given = false;
    bool held = false;
    int64_t literal = 0;
    std::string name;  // the held variable's
};

ForClause forClauseOf(const db::Section& section) {
    ForClause clause;
    const std::string& text = section.cursorName;
    if (section.kind != db::SectionKind::Modify || text.empty()) return clause;
    clause.given = true;
    if (text[0] == ':') {
        clause.held = true;
        clause.name = text.substr(1);
        return clause;
    }
    std::from_chars(text.data(), text.data() + text.size(), clause.literal);
    return clause;
}

// The count a FOR variable holds: an integer of any size, signed or not.
Outcome<int64_t> heldCount(const Call& call, const DescribedVariable& v, const std::string& name) {
    if (v.form != HostForm::Integer || isArray(v) || v.indicators != 0)
        return misuse(call, "FOR :" + name + " takes a single integer variable that holds the number of elements");
    if (v.indicator != nullptr && *v.indicator < 0)
        return misuse(call, "FOR :" + name + " is NULL (its indicator is negative): give the number of elements");
    int64_t value = 0;
    if (v.isUnsigned) {
        uint64_t u = 0;
        std::memcpy(&u, v.address, v.size);
        value = v.size == 8 && u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
    } else {
        switch (v.size) {
        case 1: { int8_t x; std::memcpy(&x, v.address, 1); value = x; break; }
        case 2: { int16_t x; std::memcpy(&x, v.address, 2); value = x; break; }
        case 4: { int32_t x; std::memcpy(&x, v.address, 4); value = x; break; }
        default: std::memcpy(&value, v.address, 8); break;
        }
    }
    return value;
}

// Checks the input variables from `first` on against the statement's
// parameters and plans each, for element 0; done again only when the
// descriptor changed.  The elements: the smallest array's (indicator arrays
// counted).
__attribute__((noinline)) Status planInputArrays(Call& call, size_t first) {
    SectionEntry& entry = call.entry;
    const Descriptor& input = *call.input;
    const size_t given = input.count - first;
    const std::vector<db::HostVariable>& known = entry.section->inputs;
    if (given != size_t(entry.parameterCount))
        return invalid(call.where() + " takes " + std::to_string(entry.parameterCount) + " input values, " +
                       std::to_string(given) + (input.fromSqlda ? " were given by the SQLDA (sqld)" : " were set"));
    uint32_t rows = UINT32_MAX;
    entry.directInputs.resize(given);
    entry.arrayInputStrides.resize(given);
    entry.arrayIndicatorSteps.resize(given);
    for (size_t i = 0; i < given; ++i) {
        const DescribedVariable& v = input.variables[first + i];
        const std::string name = variableName(known, i, true);
        if (v.sqlType == 0) return invalid(call.where() + ": input variable " + std::to_string(i) + " not set");
        if (isArray(v)) {
            if (v.elements == 0)
                return misuse(call, "host variable " + name + " is an array of 0 elements: it gives no value");
            if (v.indicator != nullptr && v.indicators == 0)
                return misuse(call, "host variable " + name +
                                        " is an array with a single indicator: give it an array of shorts as its "
                                        "indicator");
            uint32_t elements = v.elements;
            if (v.indicators != 0) elements = std::min(elements, v.indicators);
            rows = std::min(rows, elements);
        } else if (v.indicators != 0) {
            return misuse(call, "host variable " + name +
                                    " is a single variable with an array of indicators: give it a single short");
        }
        entry.directInputs[i] = {planInput(v, entry.parameterTypes[i]), v.length, v.address, v.indicator};
        entry.arrayInputStrides[i] = v.stride;
        entry.arrayIndicatorSteps[i] = v.indicators != 0 ? 1 : 0;
    }
    if (rows == UINT32_MAX) rows = 0;  // no array among them: FOR alone
    entry.arrayInputRows = rows;
    entry.arrayInputWork.resize(given);
    // The single-run paths planned nothing for these variables.
    entry.inputsFor = 0;
    entry.arrayInputsFor = input.version;
    return {};
}

// The array among the inputs with the fewest elements, for a message.
std::string smallestArray(const Call& call, size_t first) {
    const Descriptor& input = *call.input;
    size_t best = input.count;
    uint32_t rows = UINT32_MAX;
    for (size_t i = first; i < input.count; ++i) {
        const DescribedVariable& v = input.variables[i];
        if (!isArray(v)) continue;
        uint32_t elements = v.indicators != 0 ? std::min(v.elements, v.indicators) : v.elements;
        if (elements < rows) {
            rows = elements;
            best = i;
        }
    }
    if (best == input.count) return "the arrays";
    return variableName(call.entry.section->inputs, best - first, true);
}

// Binds element `element` of the arrays (a single variable's one value)
// to the statement's parameters.
class ElementBinder final : public db::Statement::ElementBinder {
public:
    ElementBinder(Call& call, size_t first) : call_(call), first_(first) {}

    bool bind(size_t element) override {
        SectionEntry& entry = call_.entry;
        const size_t count = entry.directInputs.size();
        db::DirectParameter* work = entry.arrayInputWork.data();
        const db::DirectParameter* plan = entry.directInputs.data();
        const uint32_t* strides = entry.arrayInputStrides.data();
        const uint8_t* steps = entry.arrayIndicatorSteps.data();
        for (size_t i = 0; i < count; ++i) {
            work[i] = plan[i];
            work[i].address = static_cast<const char*>(plan[i].address) + size_t(strides[i]) * element;
            if (plan[i].indicator != nullptr) work[i].indicator = plan[i].indicator + steps[i] * element;
        }
        db::Statement& statement = *entry.statement;
        size_t i = statement.bindDirectKept(work, 0, count);
        const DescribedVariable* variables = call_.input->variables.data() + first_;
        while (i < count) {
            const DescribedVariable v = elementOf(variables[i], uint32_t(isArray(variables[i]) ? element : 0));
            if (Status status = bindInput(statement, int(i) + 1, v, entry.scratch[i], entry.parameterTypes[i]);
                !status.ok()) {
                failure = std::move(status.error());
                // bindInput's messages go on from the variable's name.
                failure->message = variableName(entry.section->inputs, i, true) + " " + failure->message;
                return false;
            }
            ++i;
            if (i < count) i += statement.bindDirectKept(work, i, count - i);
        }
        return true;
    }

    std::optional<Failure> failure;

private:
    Call& call_;
    size_t first_;
};

}  // namespace

bool takesArrayInputs(const Call& call) {
    if (call.input == nullptr) return false;
    return call.input->arrays != 0 || forClauseOf(*call.entry.section).given;
}

Status changeArrays(Call& call, Success& success) {
    SectionEntry& entry = call.entry;
    const ForClause clause = forClauseOf(*entry.section);
    const size_t first = clause.held ? 1 : 0;
    if (call.input == nullptr || call.input->count < first)
        return invalid(call.where() + ": FOR :" + clause.name + " was not set");
    if (call.output != nullptr && call.output->count != 0)
        return misuse(call, "a change with RETURNING ... INTO runs once: its input variables cannot be host "
                            "arrays, nor can FOR limit it");
    if (entry.arrayInputsFor != call.input->version)
        if (Status status = planInputArrays(call, first); !status.ok()) return status;
    uint32_t rows = entry.arrayInputRows;
    if (clause.given) {
        int64_t limit = clause.literal;
        std::string what = "FOR " + std::to_string(clause.literal);
        if (clause.held) {
            Outcome<int64_t> held = heldCount(call, call.input->variables[0], clause.name);
            if (!held) return held.error();
            limit = *held;
            what = "FOR :" + clause.name + " (" + std::to_string(limit) + ")";
        }
        if (rows == 0)
            return misuse(call, what + " counts the elements of host arrays, and the statement gives none: make its "
                                       "values arrays, or leave out FOR");
        if (limit <= 0)
            return misuse(call, what + " asks for no element: FOR takes a number from 1 to the elements of the "
                                       "arrays (" + std::to_string(rows) + ")");
        if (limit > int64_t(rows))
            return misuse(call, what + " asks for more elements than " + smallestArray(call, first) + " has (" +
                                    std::to_string(rows) + "): nothing past an array is read");
        rows = uint32_t(limit);
    }
    db::Statement& statement = *entry.statement;
    ElementBinder binder(call, first);
    int64_t changed = 0;
    size_t failedElement = 0;
    const db::Moved moved = statement.runEach(rows, binder, changed, failedElement);
    statement.reset();
    if (moved == db::Moved::Failed) {
        Failure failure = binder.failure ? std::move(*binder.failure) : failureFrom(statement.takeFailure());
        failure.message = call.where() + ": element " + std::to_string(failedElement) + " of " +
                          std::to_string(rows) + ", nothing of the statement stored: " + failure.message;
        return failure;
    }
    success.rows = changed;
    if (changed == 0) success.code = sqlcodes::notFound;
    return {};
}

}  // namespace vantor::runtime
