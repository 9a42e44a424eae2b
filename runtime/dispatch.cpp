// The dispatch of sqlacall: the call table, and finding what a call works
// on (its connection, the program's package there, the section and the
// descriptors), with every check that refuses a call, before its work runs.
// The work itself is in the files each call type's row names; the prepared
// path (runtime/prepared_path.cpp) skips all of this for a call found before.
#include <array>
#include <initializer_list>
#include <iterator>
#include <mutex>

#include "interface/code_table.h"
#include "interface/codes.h"
#include "runtime/call.h"
#include "runtime/connection_calls.h"
#include "runtime/connections.h"
#include "runtime/dispatch.h"
#include "runtime/host_arrays.h"
#include "runtime/sql_descriptors.h"
#include "runtime/sqlda_access.h"

namespace vantor::runtime {

namespace {

// The call table: for each call type, where its work runs, what dispatch
// finds and checks for it first, and the work itself.  A new call type is
// a row here and its work function.

// Where a call type's work runs, which says what dispatch finds for it.
enum class Reach : uint8_t {
    Thread,      // the thread's connections (DISCONNECT ALL and DEFAULT, CONNECT's values): the input descriptor only
    Named,       // the connection an at-section names, and only through one
    Connection,  // the connection the call runs on: the current one, or the one AT names
    Section,     // a section of the program's package on that connection
};

using ThreadWork = Status (*)(RuntimeState& state, const Descriptor* input, Success& success);
using NamedWork = Status (*)(RuntimeState& state, const std::shared_ptr<ConnectionState>& named,
                             const std::string& name, Success& success);
using ConnectionWork = Status (*)(RuntimeState& state, ConnectionState& session);

// One bit per db::SectionKind.
using SectionKinds = uint32_t;
constexpr SectionKinds kindBit(db::SectionKind kind) { return SectionKinds(1) << unsigned(kind); }
constexpr SectionKinds kinds(std::initializer_list<db::SectionKind> list) {
    SectionKinds bits = 0;
    for (db::SectionKind kind : list) bits |= kindBit(kind);
    return bits;
}
constexpr SectionKinds anyKind = ~SectionKinds(0);
// A cursor declared over a prepared statement runs on its section.
// A cursor declared over a prepared statement has a section of its own; a
// package of an earlier version ran it on the statement's.
constexpr SectionKinds cursorKinds =
    kinds({db::SectionKind::Cursor, db::SectionKind::UpdateCursor, db::SectionKind::ScrollCursor,
           db::SectionKind::Dynamic, db::SectionKind::DynamicCursor});
// The cursors a scroll FETCH refuses (-225): those that move forward only.
constexpr SectionKinds forwardCursorKinds = kinds(
    {db::SectionKind::Cursor, db::SectionKind::UpdateCursor, db::SectionKind::Dynamic, db::SectionKind::DynamicCursor});
// The statements on a prepared statement: its own section, or one whose
// name a host variable holds.
constexpr SectionKinds statementKinds = kinds({db::SectionKind::Dynamic, db::SectionKind::HeldStatement});

// What a call type on a section asks of dispatch besides its section kind.
enum SectionTraits : uint8_t {
    plain = 0,
    // Later runs take the prepared path (runtime/prepared_path.cpp, which
    // knows FETCH and a section's execution only).
    recorded = 1,
    // Moves a scroll cursor: a cursor that moves forward only refuses it.
    scrolls = 2,
    // Fills the SQLDA it names (DESCRIBE): that SQLDA is not read as the
    // call's variables.
    fillsSqlda = 4,
};

struct CallRule {
    CallType type;
    Reach reach;
    SectionKinds sections = 0;  // Section: the kinds of section it runs on
    uint8_t traits = plain;     // Section: SectionTraits
    ThreadWork onThread = nullptr;
    NamedWork onNamed = nullptr;
    ConnectionWork onConnection = nullptr;
    SectionWork onSection = nullptr;
};

constexpr CallRule onThread(CallType type, ThreadWork work) { return {type, Reach::Thread, 0, plain, work}; }
constexpr CallRule onNamed(CallType type, NamedWork work) { return {type, Reach::Named, 0, plain, nullptr, work}; }
constexpr CallRule onConnection(CallType type, ConnectionWork work) {
    return {type, Reach::Connection, 0, plain, nullptr, nullptr, work};
}
constexpr CallRule onSection(CallType type, SectionKinds sections, SectionWork work, uint8_t traits = plain) {
    return {type, Reach::Section, sections, traits, nullptr, nullptr, nullptr, work};
}

constexpr SectionKinds scrollKinds = kinds({db::SectionKind::ScrollCursor, db::SectionKind::ScrollFetch});

constexpr CallRule callRules[] = {
    onSection(callClose, cursorKinds, closeCursor),
    onConnection(callCommit, commitWork),
    onConnection(callRollback, rollbackWork),
    onSection(callExecuteImmediate, kinds({db::SectionKind::Immediate}), executeImmediate),
    // Any section: execute() refuses those that do not run on their own.
    onSection(callExecute, anyKind, execute, recorded),
    onSection(callFetch, cursorKinds, fetch, recorded),
    onSection(callOpen, cursorKinds, openCursor),
    onSection(callPrepare, statementKinds | kindBit(db::SectionKind::PreparedText), prepareDynamic),
    onSection(callExecutePrepared, statementKinds | kindBit(db::SectionKind::PreparedValues), executePrepared),
    onSection(callDescribe, statementKinds, describe, fillsSqlda),
    onSection(callExecutePositioned, kinds({db::SectionKind::Positioned}), executePositioned),
    onSection(callFetchPrior, scrollKinds, fetchScroll, scrolls),
    onSection(callFetchFirst, scrollKinds, fetchScroll, scrolls),
    onSection(callFetchLast, scrollKinds, fetchScroll, scrolls),
    onSection(callFetchAbsolute, scrollKinds, fetchScroll, scrolls),
    onSection(callFetchRelative, scrollKinds, fetchScroll, scrolls),
    onSection(callDeallocate, statementKinds, deallocate),
    onConnection(callDeallocateAll, deallocateAll),
    onNamed(callSetConnection, setConnection),
    onNamed(callDisconnect, disconnectNamed),
    onThread(callDisconnectAll, closeAll),
    onThread(callDisconnectDefault, disconnectDefault),
    onThread(callConnectValues, connectValues),
    onSection(callPrepareTransaction, kinds({db::SectionKind::TwoPhase}), prepareTransaction),
    onSection(callCommitPrepared, kinds({db::SectionKind::TwoPhase}), commitPrepared),
    onSection(callRollbackPrepared, kinds({db::SectionKind::TwoPhase}), rollbackPrepared),
    onSection(callCopyToOutput, kinds({db::SectionKind::CopyOut}), copyToOutput),
    onSection(callDescriptor, kinds({db::SectionKind::SqlDescriptor}), descriptorStatement),
    // On the section the use names (found below), with the descriptors the
    // use names in place of the SQLDAs.
    onSection(callDescribeDescriptor, kinds({db::SectionKind::DescriptorUse}), describeDescriptor),
    onSection(callExecuteDescriptor, kinds({db::SectionKind::DescriptorUse}), executeDescriptor),
    onSection(callOpenDescriptor, kinds({db::SectionKind::DescriptorUse}), openDescriptor),
    onSection(callFetchDescriptor, kinds({db::SectionKind::DescriptorUse}), fetchDescriptor),
};

// The table's rows by call type: the row's index, -1 for a number that is
// no call type.
constexpr unsigned largestCallType() {
    unsigned largest = 0;
    for (const CallRule& rule : callRules) largest = rule.type > largest ? rule.type : largest;
    return largest;
}
constexpr unsigned callTypeLimit = largestCallType() + 1;
constexpr std::array<int8_t, callTypeLimit> indexRules() {
    std::array<int8_t, callTypeLimit> index{};
    for (int8_t& slot : index) slot = -1;
    for (size_t i = 0; i < std::size(callRules); ++i) index[callRules[i].type] = int8_t(i);
    return index;
}
constexpr std::array<int8_t, callTypeLimit> ruleIndex = indexRules();

constexpr bool eachRowOnce() {
    size_t rows = 0;
    for (int8_t slot : ruleIndex) rows += slot >= 0;
    return rows == std::size(callRules);
}
static_assert(eachRowOnce(), "a call type has two rows in the call table");

constexpr bool preparedPathKnowsRecorded() {
    for (const CallRule& rule : callRules)
        if ((rule.traits & recorded) != 0 && rule.type != callFetch && rule.type != callExecute) return false;
    return true;
}
static_assert(preparedPathKnowsRecorded(),
              "runPrepared (runtime/prepared_path.cpp) runs FETCH and a section's execution only: teach it the "
              "call type before recording it");

const CallRule* ruleOf(unsigned callType) {
    if (callType >= callTypeLimit || ruleIndex[callType] < 0) return nullptr;
    return &callRules[size_t(ruleIndex[callType])];
}

// Why a call could not find what it works on.  Built out of line: the
// checks run on every statement, their messages almost never.
enum class Refusal { NoStart, NotConnected, UnknownCall, UnknownSection, NoInput, NoOutput, Described, Misfit };

// A host variable whose declared length the object at its address has no
// room for: named as the package knows it, with the bytes on both sides.
__attribute__((noinline, cold)) Failure tooSmall(const db::Section& section, unsigned callType,
                                                 const Descriptor& descriptor, bool input) {
    size_t index = 0;
    while (index < descriptor.count && descriptor.variables[index].misfit == Misfit::None) ++index;
    const std::vector<db::HostVariable>& known = input ? section.inputs : section.outputs;
    const DescribedVariable& v = descriptor.variables[index];
    const uint64_t object = v.object & ((uint64_t(1) << 40) - 1);
    const uint64_t needed = v.isCharacter() || v.form == HostForm::Bytes ? v.length
                            : v.form == HostForm::CountedBytes   ? v.length + sizeof(int16_t)
                                                                 : v.size;
    return {sqlcodes::hostVariableTooSmall, "",
            statementWhere(section, callType) + ": host variable " + variableName(known, index, input) +
                " is declared with " + std::to_string(needed) +
                " bytes, and the object at its address has " + std::to_string(object) +
                ": the name means a smaller object where the statement stands"};
}

__attribute__((noinline, cold)) Failure refusal(Refusal why, const RuntimeState& state, unsigned callType,
                                                int sectionNumber, int inputId, int outputId,
                                                const db::Section* section) {
    switch (why) {
    case Refusal::NoStart: return invalid("sqlacall without sqlastrt");
    case Refusal::NotConnected: return notConnected();
    case Refusal::UnknownCall: return invalid("unknown call type " + std::to_string(callType));
    case Refusal::UnknownSection:
        return invalid("section " + std::to_string(sectionNumber) + " is not in package " + state.program->name);
    case Refusal::NoInput: return invalid("input descriptor " + std::to_string(inputId) + " was never allocated");
    case Refusal::NoOutput: return invalid("output descriptor " + std::to_string(outputId) + " was never allocated");
    case Refusal::Described:
        return invalid("a host variable of section " + std::to_string(sectionNumber) + " was described wrongly");
    case Refusal::Misfit: break;
    }
    return invalid("call type " + std::to_string(callType) + " does not fit " +
                   (section != nullptr ? statementWhere(*section, callType) : "section " + std::to_string(sectionNumber)));
}

// Finds what the call works on, as its row of the call table says, then
// runs it.
__attribute__((noinline)) Status dispatch(RuntimeState& state, unsigned callType, int sectionNumber, int inputId,
                                          int outputId, Success& success, Used& used) {
    auto refuse = [&](Refusal why, const db::Section* section = nullptr) {
        return refusal(why, state, callType, sectionNumber, inputId, outputId, section);
    };
    Program* program = state.program;
    if (program == nullptr) return refuse(Refusal::NoStart);
    const CallRule* rule = ruleOf(callType);
    // A number that is no call type goes as far as a section's call does,
    // so that it meets the same refusals first.
    const Reach reach = rule != nullptr ? rule->reach : Reach::Section;
    if (reach == Reach::Thread) {
        const Descriptor* input = nullptr;
        if (inputId != 0 && (input = program->findDescriptor(uint16_t(inputId))) == nullptr)
            return refuse(Refusal::NoInput);
        if (input != nullptr && input->broken) return refuse(Refusal::Described);
        return rule->onThread(state, input, success);
    }
    // AT, SET CONNECTION and DISCONNECT name run through an at-section:
    // the connection it names, and the section it stands for.
    // The current connection is kept alive by the thread's state for the
    // whole call; one an at-section names, by `used`.
    ConnectionState* chosen = state.current.get();
    // A name held in a host variable is the first of the input descriptor;
    // the statement gets the rest.
    Descriptor afterName;
    bool nameTaken = false;
    if (sectionNumber != 0) {
        if (!program->routesKnown)
            if (Status status = learnRoutes(state, *program); !status.ok()) return status;
        if (const Program::Route* route = program->routeOf(sectionNumber)) {
            const std::string* name = &route->connection;
            std::string held;
            if (route->heldName) {
                const Descriptor* given = inputId != 0 ? program->findDescriptor(uint16_t(inputId)) : nullptr;
                if (given == nullptr || given->count == 0) return refuse(Refusal::NoInput);
                if (given->broken) return refuse(Refusal::Described);
                Outcome<std::string> taken = takeHeldName(*given, afterName);
                if (!taken) return taken.error();
                held = std::move(*taken);
                name = &held;
                nameTaken = true;
            }
            used.routed = connections().find(*name, &state);
            if (used.routed == nullptr) return unknownConnection(*name);
            sectionNumber = route->target;
            if (reach == Reach::Named) return rule->onNamed(state, used.routed, *name, success);
            chosen = used.routed.get();
        }
    }
    if (reach == Reach::Named) return refuse(Refusal::Misfit);
    if (chosen == nullptr) return refuse(Refusal::NotConnected);
    std::unique_lock<SessionLock> lock(chosen->mutex());
    if (chosen->closed()) {
        Failure failure = disconnected(*chosen);
        lock.unlock();
        // Another thread disconnected it: this thread lets go of it too.
        if (state.current.get() == chosen) state.current.reset();
        return failure;
    }
    ConnectionState& session = *chosen;
    used.session = chosen;
    used.section = sectionNumber;
    if (reach == Reach::Connection) return rule->onConnection(state, session);
    if (rule == nullptr) return refuse(Refusal::UnknownCall);

    ProgramBinding* binding = session.readyBinding(*program);
    if (binding == nullptr) {
        Outcome<ProgramBinding*> loaded = session.load(*program);
        if (!loaded) return loaded.error();
        binding = *loaded;
    }
    if (unsigned(sectionNumber) >= binding->sections.size()) return refuse(Refusal::UnknownSection);
    SectionEntry& entry = binding->sections[size_t(sectionNumber)];
    if (entry.section == nullptr) return refuse(Refusal::UnknownSection);
    Descriptor* input = nullptr;
    Descriptor* output = nullptr;
    if (nameTaken)
        input = afterName.count != 0 ? &afterName : nullptr;
    else if (inputId != 0 && (input = program->findDescriptor(uint16_t(inputId))) == nullptr)
        return refuse(Refusal::NoInput);
    if (outputId != 0 && (output = program->findDescriptor(uint16_t(outputId))) == nullptr)
        return refuse(Refusal::NoOutput);
    if ((input != nullptr && input->broken) || (output != nullptr && output->broken))
        return refuse(Refusal::Described);
    if (input != nullptr && input->misfits != 0 && entry.section != nullptr) return tooSmall(*entry.section, callType, *input, true);
    if (output != nullptr && output->misfits != 0 && entry.section != nullptr)
        return tooSmall(*entry.section, callType, *output, false);
    const SectionKinds kind = kindBit(entry.section->kind);
    if ((rule->traits & scrolls) != 0 && (kind & forwardCursorKinds) != 0)
        return Failure{sqlcodes::scrollNotDeclared, "",
                       "cursor " + entry.section->cursorName + " is not declared SCROLL: it moves forward only"};
    if ((rule->sections & kind) == 0) return refuse(Refusal::Misfit, entry.section);
    // A FETCH with a literal n, a PREPARE of a text written in the
    // statement and an EXECUTE with literal values have a section of their
    // own that holds them; they work on their cursor's, their statement's.
    const db::Section& calledSection = *entry.section;
    SectionEntry* target = &entry;
    if (calledSection.kind == db::SectionKind::ScrollFetch || calledSection.kind == db::SectionKind::PreparedText ||
        calledSection.kind == db::SectionKind::PreparedValues) {
        const db::SectionKind worksOn = calledSection.kind == db::SectionKind::ScrollFetch
                                            ? db::SectionKind::ScrollCursor
                                            : db::SectionKind::Dynamic;
        std::vector<SectionEntry>& sections = binding->sections;
        if (entry.cursorIndex == 0 || entry.cursorIndex >= sections.size())
            for (size_t i = 1; i < sections.size(); ++i)
                if (sections[i].section != nullptr && sections[i].section->kind == worksOn &&
                    sections[i].section->cursorName == calledSection.cursorName)
                    entry.cursorIndex = i;
        if (entry.cursorIndex == 0 || entry.cursorIndex >= sections.size())
            return refuse(Refusal::Misfit, &calledSection);
        target = &sections[entry.cursorIndex];
    } else if (calledSection.kind == db::SectionKind::DescriptorUse) {
        // 0: the statement whose name the first input holds, found below.
        const size_t used = descriptorUseTarget(calledSection);
        if (used != 0 && (used >= binding->sections.size() || binding->sections[used].section == nullptr))
            return refuse(Refusal::Misfit, &calledSection);
        if (used != 0) target = &binding->sections[used];
    }
    // A statement's name held in a host variable: the first of the input
    // descriptor (after a connection's); the statement works on the rest.
    Descriptor afterStatementName;
    std::string statementName;
    const bool usesHeld = calledSection.kind == db::SectionKind::DescriptorUse && target == &entry;
    const bool opensHeld = target->section->kind == db::SectionKind::DynamicCursor && target->section->sql == "0" &&
                           (callType == callOpen || callType == callOpenDescriptor);
    if (calledSection.kind == db::SectionKind::HeldStatement || opensHeld || usesHeld) {
        if (input == nullptr || input->count == 0) return refuse(Refusal::NoInput);
        Outcome<std::string> taken = takeStatementName(*input, afterStatementName);
        if (!taken) return taken.error();
        statementName = std::move(*taken);
        input = afterStatementName.count != 0 ? &afterStatementName : nullptr;
        if (!opensHeld) {
            if (callType == callPrepare) {
                target = &statementToPrepare(*binding, statementName, calledSection);
            } else {
                target = statementNamed(*binding, statementName);
                if (target == nullptr)
                    return noStatementNamed(statementName,
                                            callType == callDescribe || callType == callDescribeDescriptor ? "DESCRIBE"
                                            : callType == callDeallocate                                  ? "DEALLOCATE"
                                                                                                 : "EXECUTE");
            }
        }
    }

    Call call{state, session, *program, *binding, *target, input, output, callType, &calledSection};
    if (opensHeld) call.statementName = &statementName;
    // USING DESCRIPTOR: the variables come from the SQLDA as it is now, so
    // what a section works out for them is worked out again every time.
    Descriptor fromInputSqlda, fromOutputSqlda;
    if ((rule->traits & fillsSqlda) == 0) {
        if (input != nullptr && input->namesSqlda()) {
            if (Status status =
                    readSqlda(input->variables[0], fromInputSqlda, state.nextDescriptorVersion(), call.where());
                !status.ok())
                return status;
            call.input = &fromInputSqlda;
        }
        if (output != nullptr && output->namesSqlda()) {
            if (Status status =
                    readSqlda(output->variables[0], fromOutputSqlda, state.nextDescriptorVersion(), call.where());
                !status.ok())
                return status;
            call.output = &fromOutputSqlda;
        }
    }
    // Found the slow way: the next run of the same call takes the prepared
    // path (runtime/prepared_call.h).
    if ((rule->traits & recorded) != 0 && used.routed == nullptr && target == &entry &&
        call.input == input && call.output == output) {
        if (program->preparedCount <= unsigned(sectionNumber)) {
            program->prepared.resize(size_t(sectionNumber) + 1);
            program->preparedCount = uint32_t(program->prepared.size());
        }
        PreparedCall& plan = program->prepared[size_t(sectionNumber)];
        plan.callType = callType;
        plan.descriptorIds = PreparedCall::idsOf(inputId, outputId);
        plan.session = chosen;
        plan.sessionStamp = session.stamp();
        plan.binding = binding;
        plan.entry = &entry;
        plan.descriptorsAt = program->descriptors.data();
        plan.input = input;
        plan.inputVersion = input != nullptr ? input->version : 0;
        plan.output = output;
        plan.outputVersion = output != nullptr ? output->version : 0;
    }
    return rule->onSection(call, success);
}

}  // namespace

// A cursor or prepared statement that is not open or not prepared on the
// connection a statement ran on may be so on another: the message says
// which.  Looked for after the statement let go of its connection, one
// connection at a time.
__attribute__((noinline, cold)) void explainElsewhere(RuntimeState& state, const Used& used, Failure& failure) {
    const bool cursorNotOpen = failure.sqlcode == sqlcodes::cursorState && failure.sqlstate == "24501";
    if ((!cursorNotOpen && failure.sqlcode != sqlcodes::statementNotPrepared) || state.program == nullptr) return;
    for (const std::shared_ptr<ConnectionState>& session : connections().all()) {
        if (session.get() == used.session) continue;
        std::lock_guard<SessionLock> lock(session->mutex());
        if (session->closed()) continue;
        ProgramBinding* binding = session->readyBinding(*state.program);
        if (binding == nullptr || unsigned(used.section) >= binding->sections.size()) continue;
        const SectionEntry& entry = binding->sections[size_t(used.section)];
        const bool there = cursorNotOpen ? entry.cursor != nullptr : entry.statement != nullptr;
        if (!there) continue;
        const std::string what = entry.section != nullptr && !entry.section->cursorName.empty()
                                     ? entry.section->cursorName
                                     : "of section " + std::to_string(used.section);
        failure.message = std::string(cursorNotOpen ? "cursor " : "statement ") + what + " is " +
                          (cursorNotOpen ? "open" : "prepared") + " on connection " + session->name() + ", not on " +
                          used.session->name() + ", and belongs to it: run the statement AT " + session->name() +
                          " or SET CONNECTION " + session->name();
        return;
    }
}

// A call the slow way: found in full, then run and reported.
__attribute__((noinline)) void runFound(RuntimeState& state, unsigned callType, int section, int inputSqldaId,
                                        int outputSqldaId) {
    Success success;
    Used used;
    if (Status status = dispatch(state, callType, section, inputSqldaId, outputSqldaId, success, used); !status.ok()) {
        if (used.session != nullptr) explainElsewhere(state, used, status.error());
        reportFailure(state.area(), status.error());
    } else {
        reportSuccess(state.area(), success);
    }
}

}  // namespace vantor::runtime
