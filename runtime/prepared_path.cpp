// The prepared path: a call that the last run of its section recorded
// (runtime/prepared_call.h) runs its common case straight away, without
// finding its connection, package, section and descriptors again; what
// leaves the common case goes on through the work the slow way uses.
#include "interface/codes.h"
#include "runtime/call.h"
#include "runtime/dispatch.h"

namespace vantor::runtime {

namespace {

// The session's lock, held until unlock() or the end of the scope: a
// lock_guard that can let go early, with nothing to check on the way.
class HeldLock {
public:
    explicit HeldLock(SessionLock& lock) : lock_(&lock) { lock.lock(); }
    ~HeldLock() {
        if (lock_ != nullptr) lock_->unlock();
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void unlock() {
        lock_->unlock();
        lock_ = nullptr;
    }

private:
    SessionLock* lock_;
};

// A call on the prepared path that left its common case: its work goes on
// as `work` says, and its outcome is reported as the slow way reports it.
template <class Work>
__attribute__((noinline)) bool finishPrepared(RuntimeState& state, const PreparedCall& plan,
                                              HeldLock& lock, int sectionNumber, Work&& work) {
    ConnectionState& session = *plan.session;
    Call call{state,      session,     *state.program, *plan.binding,      *plan.entry,
              plan.input, plan.output, plan.callType,  plan.entry->section};
    Success success;
    Status status = work(call, success);
    lock.unlock();
    if (!status.ok()) {
        Used used;
        used.session = &session;
        used.section = sectionNumber;
        explainElsewhere(state, used, status.error());
        reportFailure(state.area(), status.error());
    } else {
        reportSuccess(state.area(), success);
    }
    return true;
}

// A call the last run of its section recorded (runtime/prepared_call.h):
// the same work without finding it again.  False, having done nothing,
// when anything it found may have changed; the slow way then runs.
//
// Its common cases take no result objects: a FETCH whose row goes
// straight into the variables planned for it, a change (not one that
// RETURNING gives a row of) or a SELECT INTO whose inputs all bind so, in
// a transaction already open.  Anything else
// goes on through the functions the slow way uses, from where it stands.
bool runPrepared(RuntimeState& state, unsigned callType, int sectionNumber, int inputId, int outputId) {
    Program* program = state.program;
    if (program == nullptr || unsigned(sectionNumber) >= program->preparedCount) return false;
    const PreparedCall& plan = program->prepared[size_t(sectionNumber)];
    if (plan.callType != callType || plan.descriptorIds != PreparedCall::idsOf(inputId, outputId) ||
        plan.session != state.current.get() || plan.descriptorsAt != program->descriptors.data())
        return false;
    const Descriptor* input = plan.input;
    const Descriptor* output = plan.output;
    if ((input != nullptr && input->version != plan.inputVersion) ||
        (output != nullptr && output->version != plan.outputVersion))
        return false;
    ConnectionState& session = *plan.session;
    HeldLock lock(session.mutex());
    if (session.stamp() != plan.sessionStamp) return false;
    SectionEntry& entry = *plan.entry;

    if (callType == callFetch) {
        if (!entry.cursor || output == nullptr || entry.pathsFor != output->version)
            return finishPrepared(state, plan, lock, sectionNumber,
                                  [](Call& call, Success& success) { return fetch(call, success); });
        entry.onRow = false;
        size_t stored = 0;
        const db::Moved moved = entry.cursor->fetchInto(entry.directOutputs.data(), output->count, stored);
        if (__builtin_expect(moved == db::Moved::Row && stored == output->count, 1)) {
            entry.onRow = true;
            lock.unlock();
            reportRows(state.area(), 1);
            return true;
        }
        return finishPrepared(state, plan, lock, sectionNumber, [&](Call& call, Success& success) {
            return fetchedInto(call, moved, stored, success);
        });
    }

    const db::SectionKind kind = entry.section->kind;
    const bool query = kind == db::SectionKind::Query;
    db::Statement* statement = entry.statement.get();
    if ((kind != db::SectionKind::Modify && !query) || statement == nullptr || input == nullptr ||
        entry.inputsFor != input->version || !entry.inputsDirect ||
        (query ? output == nullptr || entry.pathsFor != output->version : output != nullptr) ||
        !session.connection().inTransaction())
        return finishPrepared(state, plan, lock, sectionNumber,
                              [](Call& call, Success& success) { return execute(call, success); });
    (void)statement->bindDirect(entry.directInputs.data(), 0, input->count);
    if (!query) {
        int64_t changed = 0;
        const db::Moved moved = statement->runToEnd(changed);
        if (__builtin_expect(moved == db::Moved::End && changed > 0, 1)) {
            lock.unlock();
            reportRows(state.area(), changed);
            return true;
        }
        return finishPrepared(state, plan, lock, sectionNumber, [&](Call& call, Success& success) {
            return ranToEnd(call, moved, changed, true, success);
        });
    }
    size_t stored = 0;
    db::Moved second = db::Moved::Row;
    const db::Moved first = statement->stepOnlyRowInto(entry.directOutputs.data(), output->count, stored, second);
    if (__builtin_expect(first == db::Moved::Row && stored == output->count, 1)) {
        if (__builtin_expect(second == db::Moved::End, 1)) {
            lock.unlock();
            reportRows(state.area(), 1);
            return true;
        }
        return finishPrepared(state, plan, lock, sectionNumber, [&](Call& call, Success& success) {
            ResetAfter reset{statement};
            return secondRow(call, second, success);
        });
    }
    return finishPrepared(state, plan, lock, sectionNumber, [&](Call& call, Success& success) {
        return selectedInto(call, first, stored, success);
    });
}

}  // namespace

void runCall(RuntimeState& state, unsigned callType, int section, int inputSqldaId, int outputSqldaId) {
    if (runPrepared(state, callType, section, inputSqldaId, outputSqldaId)) return;
    runFound(state, callType, section, inputSqldaId, outputSqldaId);
}

}  // namespace vantor::runtime
