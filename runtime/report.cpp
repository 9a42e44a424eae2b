// Filling the sqlca, and the SQLSTATE that goes with each of our sqlcodes.
#include "runtime/report.h"

#include <algorithm>
#include <cstring>

#include "db/sqlcodes.h"
#include "runtime/state.h"

namespace vantor::runtime {

namespace {

// reportFailure comes here when a failure brings no five-character SQLSTATE of its own. It copies
// five bytes from the result, so each literal has to be five characters long.
const char* defaultSqlstate(int32_t code) {
    namespace c = sqlcodes;
    switch (code) {
    case c::syntaxError: return "42601";
    case c::unknownTable: return "42P01";
    case c::unknownColumn: return "42703";
    case c::typeMismatch: return "42804";
    case c::valueOutOfRange: return "22003";
    case c::nullWithoutIndicator: return "22002";
    case c::hostVariableTooSmall: return "22501";
    case c::intoCountMismatch: return "07001";
    case c::cursorState: return "24501";
    case c::constraintViolation: return "23505";
    case c::packageMissing: return "51002";
    case c::moreThanOneRow: return "21000";
    case c::packageOutOfDate: return "51003";
    case c::notConnected: return "08003";
    case c::databaseNotFound: return "08001";
    case c::connectionLost: return "08006";
    case c::outcomeUnknown: return "08007";
    case c::invalidCall: return "07002";
    case c::invalidDatetime: return "22007";
    case c::statementNotPrepared: return "26501";
    case c::connectionState: return "25001";
    case c::connectionNameInUse: return "08002";
    case c::unknownConnection: return "08003";
    case c::databaseInUse: return "55039";
    case c::notAQuery: return "07005";
    case c::routineNotFound: return "42884";
    case c::scrollNotDeclared: return "42872";
    case c::cursorNotPositioned: return "24504";
    case c::cursorNotUpdatable: return "42828";
    case c::invalidDescriptorAddress: return "51004";
    // A code without a case, such as otherDatabaseError, ends here.
    default: return "58004";
    }
}

// A blank-filled area with the fixed parts set, copied at the start of
// every report so that no field keeps what an earlier call left.
struct sqlca makeCleanArea() {
    struct sqlca ca;
    // Zeroing first leaves sqlcode, sqlerrml and sqlerrd at 0, so reportRows has to store only the
    // row count.
    std::memset(&ca, 0, sizeof ca);
    std::memcpy(ca.sqlcaid, "SQLCA   ", 8);
    ca.sqlcabc = sizeof(struct sqlca);
    std::memcpy(ca.sqlerrp, "VANTOR  ", 8);
    // Blank means no warning; finishReport only ever sets flags to 'W' and relies on this copy to
    // take old ones away.
    std::memset(ca.sqlwarn, ' ', sizeof ca.sqlwarn);
    std::memcpy(ca.sqlstate, "00000", 5);
    return ca;
}

const struct sqlca theCleanArea = makeCleanArea();

}  // namespace

const struct sqlca& cleanArea() { return theCleanArea; }

// The kind alone picks the code, except for a lost connection. The SQLSTATE passes through as the
// database layer gave it, and if it is empty reportFailure fills one in from the code. A kind
// without a case would leave code 0, which reads as success, so a new kind needs its own.
Failure failureFrom(const db::Error& error, std::string_view context) {
    Failure failure;
    switch (error.kind) {
    case db::ErrorKind::Syntax: failure.code = sqlcodes::syntaxError; break;
    case db::ErrorKind::UnknownTable: failure.code = sqlcodes::unknownTable; break;
    case db::ErrorKind::UnknownColumn: failure.code = sqlcodes::unknownColumn; break;
    case db::ErrorKind::Constraint: failure.code = sqlcodes::constraintViolation; break;
    case db::ErrorKind::DatabaseMissing: failure.code = sqlcodes::databaseNotFound; break;
    case db::ErrorKind::ConnectionLost:
        // SQLSTATE 08007 is kept apart because the transaction may or may not have been committed,
        // which a plain loss does not say.
        failure.code = error.sqlstate == "08007" ? sqlcodes::outcomeUnknown : sqlcodes::connectionLost;
        break;
    case db::ErrorKind::Other: failure.code = sqlcodes::otherDatabaseError; break;
    }
    failure.sqlstate = error.sqlstate;
    if (context.empty()) {
        failure.message = error.message;
    } else if (error.kind == db::ErrorKind::ConnectionLost) {
        // The reason the connection went leads, so that the start of the
        // message (all that sqlerrmc holds) says it.
        failure.message = error.message + " (" + std::string(context) + ")";
    } else {
        failure.message = std::string(context) + ": " + error.message;
    }
    return failure;
}

// Expects the area as reportSuccess leaves it: cleaned, with sqlcode and the row count stored. The
// steps run in order of precedence: a nonzero code keeps the SQLSTATE it has, while with code 0
// truncation comes last, so a call with both a warning text and truncation ends with 01004 and
// still carries the text.
void finishReport(struct sqlca* ca, const Success& success) {
    if (success.code == sqlcodes::notFound) std::memcpy(ca->sqlstate, "02000", 5);
    if (success.code == sqlcodes::descriptorTooSmall) {
        std::memcpy(ca->sqlstate, "01005", 5);
        ca->sqlwarn[0] = 'W';
    }
    if (!success.warning.empty()) {
        ca->sqlwarn[0] = 'W';
        if (success.code == 0) std::memcpy(ca->sqlstate, "01V01", 5);
        // A longer text is cut to the field. No terminator is written, so sqlerrml is what tells
        // readers where the text ends.
        const size_t length = std::min(success.warning.size(), sizeof ca->sqlerrmc);
        std::memcpy(ca->sqlerrmc, success.warning.data(), length);
        ca->sqlerrml = int16_t(length);
    }
    if (success.truncated) {
        ca->sqlwarn[0] = 'W';
        ca->sqlwarn[1] = 'W';
        if (success.code == 0) std::memcpy(ca->sqlstate, "01004", 5);
    }
}

void reportFailure(struct sqlca* ca, const Failure& failure) {
    cleanOut(ca);
    ca->sqlcode = failure.code;
    const size_t length = std::min(failure.message.size(), sizeof ca->sqlerrmc);
    std::memcpy(ca->sqlerrmc, failure.message.data(), length);
    ca->sqlerrml = int16_t(length);
    const bool ownState = failure.sqlstate.size() == 5;
    std::memcpy(ca->sqlstate, ownState ? failure.sqlstate.data() : defaultSqlstate(failure.code), 5);
    // The whole message is kept here because sqlerrmc may hold only its start; lastMessageFor
    // hands it out.
    LastFailure& last = runtimeState().lastFailure;
    last.ca = ca;
    last.code = failure.code;
    last.message = failure.message;
}

// Nothing clears the stored failure on success. After a failure with -805, a successful call into
// the same area sets sqlcode to 0, the codes differ and the result is empty. The view points into
// the stored message, so it must be used or copied before the next reportFailure replaces that
// text.
std::string_view lastMessageFor(const struct sqlca* ca) {
    const LastFailure& last = runtimeState().lastFailure;
    if (ca == nullptr || last.ca != ca || last.code != ca->sqlcode) return {};
    return last.message;
}

}  // namespace vantor::runtime
