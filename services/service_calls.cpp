// The five precompiler service calls.  Each checks what it is handed, runs
// the session's work and turns every outcome, an exception included, into
// the sqlca: nothing throws out of these calls.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "interface/code_table.h"
#include "interface/services.h"
#include "services/messages.h"
#include "services/services_state.h"
#include "services/session_start.h"

using namespace vantor::services;
namespace codes = vantor::sqlcodes;

namespace vantor::services {
// Connects the C entry points to one session held in a function-local static, created on first
// use. sqlainit puts a session there, sqlaahvr and sqlacmpl work on it, and sqlafini takes it out
// and finishes it; the latter three answer notConnected when there is none. Those four run their
// work inside guarded, which turns exceptions into failures, and report writes a failure both to
// the caller's sqlca and to lastFailure. sqlaintp_api later reads that stored failure to format
// the message.
ServicesState& servicesState() {
    static ServicesState state;
    return state;
}
}  // namespace vantor::services

namespace {

// Returns the code it has just stored, so a call can record a failure and leave in one statement.
int report(sqlca* ca, const Failure& failure) {
    setFailure(*ca, failure, servicesState().lastFailure);
    return failure.sqlcode;
}

template <class Work>
int guarded(sqlca* ca, Work work) {
    // Without an sqlca there is nowhere to put a message, so only the return value tells of the
    // mistake and lastFailure is left alone.
    if (ca == nullptr) return codes::invalidCallArgument;
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return report(ca, fail(codes::otherDatabaseError, "the services ran out of memory"));
    } catch (const std::exception& error) {
        return report(ca, fail(codes::otherDatabaseError, std::string("internal error in the services: ") + error.what()));
    } catch (...) {
        return report(ca, fail(codes::otherDatabaseError, "internal error in the services"));
    }
}

// The texts come with a length and need no terminator. A missing pointer gives an empty view, so
// callers that must tell missing from empty test the pointers themselves.
std::string_view textOf(const char* text, const uint16_t* length) {
    if (text == nullptr || length == nullptr) return {};
    return std::string_view(text, *length);
}

// The line a statement's section records and the services' messages give:
// its first line when the precompiler marked it in the area, else the line
// of its ';' that the call passes.
uint32_t statementLine(const sqlca& ca, const uint32_t* lineNumber) {
    uint32_t last = lineNumber != nullptr ? *lineNumber : 0;
    if (std::memcmp(ca.sqlerrp, statementFirstLineMark, sizeof ca.sqlerrp) != 0) return last;
    int32_t first = ca.sqlerrd[0];
    return first > 0 && (last == 0 || uint32_t(first) <= last) ? uint32_t(first) : last;
}

Failure missing(const char* what) {
    return fail(codes::invalidCallArgument, std::string("the call was given no ") + what);
}

}  // namespace

// The old session is dropped before the arguments are checked, so a start that fails leaves none
// running and the calls after it answer notConnected. The new session is stored only once
// startSession has succeeded.
extern "C" int sqlainit(uint16_t* programNameLength, const char* programName, uint16_t* databaseNameLength,
                        const char* databaseName, uint16_t* /*passwordLength*/, const char* /*password*/,
                        uint16_t* bindFileNameLength, const char* bindFileName, OptionArray* options,
                        unsigned char* programId, void* /*reserved*/, struct sqlca* ca) {
    return guarded(ca, [&] {
        ServicesState& state = servicesState();
        // A precompilation that never reached sqlafini is given up first.
        state.session.reset();
        if (programId == nullptr) return report(ca, missing("program identifier buffer"));
        StartRequest request;
        request.sourceName = textOf(programName, programNameLength);
        request.alias = textOf(databaseName, databaseNameLength);
        request.bindFileName = textOf(bindFileName, bindFileNameLength);
        request.options = options;
        auto session = startSession(request, programId);
        if (!session.ok()) return report(ca, session.error());
        state.session = std::move(session.value());
        setSuccess(*ca);
        return 0;
    });
}

extern "C" int sqlaahvr(uint16_t* nameLength, const char* name, uint16_t* sqlType, uint16_t* sqlLength, int32_t* id,
                        uint16_t* location, void* /*reserved*/, struct sqlca* ca) {
    return guarded(ca, [&] {
        Session* session = servicesState().session.get();
        if (session == nullptr)
            return report(ca, fail(codes::notConnected, "no precompilation is running: sqlainit comes first"));
        // A null name is accepted when its length is 0, since nothing is read through it then.
        if (nameLength == nullptr || (name == nullptr && *nameLength > 0) || sqlType == nullptr ||
            sqlLength == nullptr || id == nullptr)
            return report(ca, missing("host-variable name, type, length or ID"));
        // A caller that passes no location is treated as having passed 1.
        uint16_t where = location == nullptr ? 1 : *location;
        if (Status status = session->declare(textOf(name, nameLength), *sqlType, *sqlLength, *id, where); !status.ok())
            return report(ca, status.error());
        setSuccess(*ca);
        return 0;
    });
}

extern "C" int sqlacmpl(uint16_t* textLength, const char* text, uint32_t* lineNumber, TaskArray* tasks,
                        TokenArray* tokens, uint16_t* sectionNumber, uint16_t* statementType,
                        unsigned char* /*area1*/, unsigned char* /*area2*/, unsigned char* /*area3*/,
                        void* /*reserved*/, struct sqlca* ca) {
    return guarded(ca, [&] {
        const uint32_t line = statementLine(*ca, lineNumber);
        Session* session = servicesState().session.get();
        // A statement the services cannot answer still counts as refused, so
        // that no package is stored without it.
        auto refuse = [&](const Failure& failure) {
            if (session != nullptr) session->refuse();
            return report(ca, failure);
        };
        if (tasks == nullptr || tokens == nullptr || sectionNumber == nullptr || statementType == nullptr ||
            textLength == nullptr || (text == nullptr && *textLength > 0))
            return refuse(missing("statement text, task array, token array, section or statement type"));
        tasks->used = 0;
        *sectionNumber = 0;
        *statementType = 0;
        if (session == nullptr)
            return report(ca, fail(codes::notConnected, "no precompilation is running: sqlainit comes first"));
        if (tokens->used > tokens->allocated)
            return refuse(fail(codes::invalidCallArgument, "the token array says it uses more entries than it has"));
        if (tasks->allocated < maxTasksPerStatement)
            return refuse(fail(codes::invalidCallArgument, "the task array has no room for a statement's tasks"));
        std::vector<TokenEntry> references(tokens->entries(), tokens->entries() + tokens->used);
        std::optional<Outcome<CompiledStatement>> compiled;
        try {
            compiled.emplace(session->compile(textOf(text, textLength), line, references,
                                              tokens->allocated));
        } catch (...) {
            session->refuse();
            throw;
        }
        if (!compiled->ok()) return report(ca, compiled->error());
        const CompiledStatement& answer = compiled->value();
        std::copy(answer.tasks.begin(), answer.tasks.end(), tasks->entries());
        tasks->used = uint32_t(answer.tasks.size());
        std::copy(answer.tokens.begin(), answer.tokens.end(), tokens->entries());
        tokens->used = uint32_t(answer.tokens.size());
        *sectionNumber = answer.section;
        *statementType = answer.statementType;
        setSuccess(*ca);
        if (!answer.warning.empty()) {
            // A warning for the precompiler to show at the statement, its
            // whole text for sqlaintp_api.
            Failure warning{0, "01000", answer.warning};
            setFailure(*ca, warning, servicesState().lastFailure);
            ca->sqlwarn[0] = 'W';
        }
        return 0;
    });
}

extern "C" int sqlafini(uint16_t* saveFlag, void* /*reserved*/, struct sqlca* ca) {
    return guarded(ca, [&] {
        ServicesState& state = servicesState();
        std::unique_ptr<Session> session = std::move(state.session);
        if (session == nullptr)
            return report(ca, fail(codes::notConnected, "no precompilation is running: sqlainit comes first"));
        Session::Finished finished = session->finish(saveFlag != nullptr && *saveFlag == 1);
        if (finished.failure) {
            report(ca, *finished.failure);
            // The precompiler only says that the package or the bind file
            // was not created; why is told here.
            std::fprintf(stderr, "vantor services: %s\n", finished.failure->message.c_str());
        } else if (!finished.warning.empty()) {
            // For the precompiler to show, as at a statement.
            setFailure(*ca, Failure{0, "01000", finished.warning}, state.lastFailure);
            ca->sqlwarn[0] = 'W';
        } else {
            setSuccess(*ca);
        }
        // What was created, whatever else happened.
        ca->sqlwarn[6] = finished.packageStored ? 1 : 0;
        ca->sqlwarn[7] = finished.bindFileWritten ? 1 : 0;
        return ca->sqlcode;
    });
}

// Does not go through guarded: report would overwrite the very failure this call is asked to
// describe. Its own errors come back as -1.
extern "C" int sqlaintp_api(char* buffer, int bufferSize, int lineWidth, const char* /*messageFile*/,
                            struct sqlca* ca) {
    if (ca == nullptr || buffer == nullptr || bufferSize <= 0) return -1;
    try {
        return formatMessage(buffer, bufferSize, lineWidth, *ca, servicesState().lastFailure);
    } catch (...) {
        // bufferSize was checked to be above 0, so there is room for the terminator and the caller
        // gets an empty string, not half a message.
        buffer[0] = '\0';
        return -1;
    }
}
