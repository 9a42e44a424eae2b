// The C calls that generated programs make.  Each is a thin shell: it
// catches everything (nothing may leave a C call) and hands the work to the
// run-time's own functions, which report into the program's sqlca.
#include <cstring>
#include <new>

#include "interface/code_table.h"
#include "runtime/include/sqlaprep.h"
#include "runtime/include/sqlenv.h"
#include "runtime/connections.h"
#include "runtime/host_arrays.h"
#include "runtime/report.h"
#include "runtime/state.h"

using namespace vantor::runtime;

namespace {

// Reports what escaped a call as a failure of that call.
void reportEscaped(struct sqlca* ca, const char* what) noexcept {
    try {
        reportFailure(ca, Failure{vantor::sqlcodes::otherDatabaseError, "58004", what});
    } catch (...) {
        ca->sqlcode = vantor::sqlcodes::otherDatabaseError;
    }
}

template <class Work>
int guarded(struct sqlca* ca, Work&& work) noexcept {
    try {
        work();
    } catch (const std::bad_alloc&) {
        reportEscaped(ca, "the run-time ran out of memory");
    } catch (...) {
        reportEscaped(ca, "internal error in the run-time");
    }
    return ca->sqlcode;
}

// sqlaaloc of a descriptor that is new or changes its count.
__attribute__((noinline)) int allocate(RuntimeState& state, Program& program, int sqldaId, int variableCount) {
    try {
        Descriptor& descriptor = program.descriptor(uint16_t(sqldaId));
        descriptor.allocated = true;
        descriptor.version = state.nextDescriptorVersion();
        if (variableCount < 0 || variableCount > 32767) {
            descriptor.broken = true;
            return -1;
        }
        descriptor.broken = false;
        descriptor.resize(size_t(variableCount));
        state.described = &descriptor;
        state.describedId = uint16_t(sqldaId);
    } catch (...) {
        return -1;
    }
    return 0;
}

// sqlasetv that changes a variable, or that cannot be used.
// The shape of a host array's call (vantor_sqlasetv_array).
struct ArrayShapeGiven {
    uint32_t elements;
    uint32_t indicators;
};

__attribute__((noinline)) int setVariable(RuntimeState& state, int sqldaId, int index, int sqlType, int length,
                                          void* address, void* indicator, size_t objectSize, int traits,
                                          const ArrayShapeGiven* shape = nullptr) {
    Descriptor* descriptor = state.described;
    if (descriptor == nullptr || state.describedId != uint16_t(sqldaId)) {
        if (state.program == nullptr) return -1;
        descriptor = state.program->findDescriptor(uint16_t(sqldaId));
        if (descriptor == nullptr) return -1;
    }
    const uint64_t object = DescribedVariable::objectWord(objectSize, traits) |
                            (shape != nullptr ? DescribedVariable::arrayMark : 0);
    if (descriptor->holds(index, DescribedVariable::givenWord(sqlType, length), address, indicator, object) &&
        (shape == nullptr || (descriptor->variables[size_t(index)].elements == shape->elements &&
                              descriptor->variables[size_t(index)].indicators == shape->indicators)))
        return 0;
    if (unsigned(index) >= descriptor->count || address == nullptr) {
        // A new stamp: what a statement worked out for the descriptor does
        // not hold for a broken one (runtime/prepared_call.h).
        descriptor->version = state.nextDescriptorVersion();
        descriptor->broken = true;
        return -1;
    }
    DescribedVariable& variable = descriptor->variables[size_t(index)];
    descriptor->misfits -= variable.misfit != Misfit::None;
    descriptor->arrays -= variable.elements != 0 || variable.stride != 0 || variable.indicators != 0;
    if (shape == nullptr) {
        describe(variable, sqlType, length, objectSize, traits);
    } else {
        describeArray(variable, sqlType, length, objectSize, traits, shape->elements, shape->indicators);
        ++descriptor->arrays;
    }
    variable.address = address;
    variable.indicator = static_cast<int16_t*>(indicator);
    descriptor->version = state.nextDescriptorVersion();
    if (variable.form == HostForm::Unset) {
        variable.sqlType = 0;
        descriptor->broken = true;
        return -1;
    }
    descriptor->misfits += variable.misfit != Misfit::None;
    return variable.misfit == Misfit::None ? 0 : -1;
}

__attribute__((noinline)) int setVariableOf(int sqldaId, int index, uint64_t given, void* address, void* indicator,
                                            uint64_t object) {
    return setVariable(runtimeState(), sqldaId, index, int(uint32_t(given)), int(uint32_t(given >> 32)), address,
                       indicator, DescribedVariable::objectSizeOf(object), DescribedVariable::traitsOf(object));
}

// Every form of sqlasetv: what the variable already holds was checked when
// it was set.  Runs for every variable of every statement, so everything
// else is a call with the same arguments, which the compiler makes a jump.
inline int setVariableCall(int sqldaId, int index, uint64_t given, void* address, void* indicator, uint64_t object) {
    const RuntimeState* state = threadState;
    if (state != nullptr) {
        const Descriptor* descriptor = state->described;
        if (descriptor != nullptr && state->describedId == uint16_t(sqldaId) &&
            descriptor->holds(index, given, address, indicator, object))
            return 0;
    }
    return setVariableOf(sqldaId, index, given, address, indicator, object);
}

// sqlastrt the long way: a thread's first call, another program or sqlca.
__attribute__((noinline)) int start(const void* programId, void* reserved, struct sqlca* ca) {
    RuntimeState* current = threadState;
    if (__builtin_expect(current == nullptr, 0)) {
        makeThreadState();
        return sqlastrt(programId, reserved, ca);
    }
    RuntimeState& state = *current;
    state.ca = state.resultArea(ca);
    state.described = nullptr;
    try {
        state.program = &state.programs.find(programId);
    } catch (...) {
        state.program = nullptr;
    }
    return 0;
}

// sqlaaloc the long way: no statement begun, or a descriptor that is new
// or changes its count.
__attribute__((noinline)) int allocateSlow(int sqldaId, int variableCount, int, void*) {
    RuntimeState* current = threadState;
    if (__builtin_expect(current == nullptr, 0)) return -1;
    RuntimeState& state = *current;
    state.described = nullptr;
    Program* program = state.program;
    if (program == nullptr) return -1;
    if (Descriptor* kept = program->readyDescriptor(uint16_t(sqldaId), variableCount)) {
        kept->broken = false;
        state.described = kept;
        state.describedId = uint16_t(sqldaId);
        return 0;
    }
    return allocate(state, *program, sqldaId, variableCount);
}

}  // namespace

extern "C" {

// Each call reaches the thread's state with one load; a thread's first
// call (null state) makes it and calls again, or, for the calls that only
// follow sqlastrt, answers as they do without a statement begun.  So the
// common path makes no call of its own.

int sqlastrt(const void* programId, void* reserved, struct sqlca* ca) {
    // The same program and sqlca as the thread's last statement: nothing
    // to look up, and no call of its own.
    RuntimeState* current = threadState;
    if (__builtin_expect(current != nullptr && ca != nullptr && ca == current->lastGiven, 1))
        if (Program* same = current->programs.lastIf(programId)) {
            current->ca = current->lastTarget;
            current->described = nullptr;
            current->program = same;
            return 0;
        }
    return start(programId, reserved, ca);
}

int sqlaaloc(int sqldaId, int variableCount, int section, void* reserved) {
    RuntimeState* current = threadState;
    if (__builtin_expect(current != nullptr && current->program != nullptr, 1)) {
        // A statement run again allocates what it allocated last time: keep it.
        if (Descriptor* kept = current->program->readyDescriptor(uint16_t(sqldaId), variableCount)) {
            kept->broken = false;
            current->described = kept;
            current->describedId = uint16_t(sqldaId);
            return 0;
        }
    }
    return allocateSlow(sqldaId, variableCount, section, reserved);
}

int sqlasetv(int sqldaId, int index, int sqlType, int length, void* address, void* indicator, void*) {
    return setVariableCall(sqldaId, index, DescribedVariable::givenWord(sqlType, length), address, indicator, 0);
}

int vantor_sqlasetv(int sqldaId, int index, int sqlType, int length, void* address, void* indicator,
                    size_t objectSize, int traits) {
    return setVariableCall(sqldaId, index, DescribedVariable::givenWord(sqlType, length), address, indicator,
                           DescribedVariable::objectWord(objectSize, traits));
}

int vantor_sqlasetv_words(int sqldaId, int index, unsigned long long given, void* address, void* indicator,
                          unsigned long long object) {
    return setVariableCall(sqldaId, index, given, address, indicator, object);
}

int vantor_sqlasetv_array(int sqldaId, int index, unsigned long long given, void* address, void* indicator,
                          unsigned long long object, unsigned long long shape) {
    RuntimeState* current = threadState;
    if (current == nullptr) return -1;
    const ArrayShapeGiven sizes{uint32_t(shape), uint32_t(shape >> 32)};
    return setVariable(*current, sqldaId, index, int(uint32_t(given)), int(uint32_t(given >> 32)), address, indicator,
                       DescribedVariable::objectSizeOf(object), DescribedVariable::traitsOf(object), &sizes);
}

int sqlasets(size_t textLength, const void* text, void*) {
    RuntimeState* current = threadState;
    if (current == nullptr || current->program == nullptr) return -1;
    RuntimeState& state = *current;
    try {
        if (text == nullptr) textLength = 0;
        state.program->dynamicText.assign(static_cast<const char*>(text), textLength);
        state.program->hasDynamicText = true;
    } catch (...) {
        state.program->hasDynamicText = false;
        return -1;
    }
    return 0;
}

int sqlacall(unsigned callType, int section, int inputSqldaId, int outputSqldaId, void* reserved) {
    RuntimeState* current = threadState;
    if (__builtin_expect(current == nullptr, 0)) {
        makeThreadState();
        return sqlacall(callType, section, inputSqldaId, outputSqldaId, reserved);
    }
    RuntimeState& state = *current;
    return guarded(state.area(), [&] { runCall(state, callType, section, inputSqldaId, outputSqldaId); });
}

int sqlastop(void*) {
    RuntimeState* current = threadState;
    if (__builtin_expect(current == nullptr, 0)) return 0;
    RuntimeState& state = *current;
    if (state.program != nullptr) state.program->hasDynamicText = false;
    state.program = nullptr;
    state.described = nullptr;
    return 0;
}

int sqlestrd(const unsigned char* alias, char mode, struct sqlca* ca) {
    RuntimeState& state = runtimeState();
    ca = state.resultArea(ca);
    return guarded(ca, [&] { connect(state, alias, mode, ca); });
}

int sqlestpd(struct sqlca* ca) {
    RuntimeState& state = runtimeState();
    ca = state.resultArea(ca);
    return guarded(ca, [&] { disconnect(state, ca); });
}

struct sqlca* vantor_sqlca(void) { return runtimeState().lastTarget; }

}  // extern "C"
