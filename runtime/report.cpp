// Filling the sqlca: the clean area of a call that succeeded, its warnings,
// and a failure with the full message kept for sqlaintp.
#include "runtime/report.h"

#include <algorithm>
#include <cstring>

#include "db/error_sqlcode.h"
#include "interface/code_table.h"
#include "interface/sqlca_fill.h"
#include "runtime/state.h"

namespace vantor::runtime {

namespace {

// The area every report starts from, made once: cleanOut copies it on
// every statement.
const struct sqlca theCleanArea = cleanSqlca();

// The full text of what was put into `ca`, whose sqlerrmc holds only its
// start: for sqlaintp.
void remember(struct sqlca* ca, int32_t code, const std::string& message) {
    LastFailure& last = runtimeState().lastFailure;
    last.ca = ca;
    last.code = code;
    last.message = message;
}

}  // namespace

const struct sqlca& cleanArea() { return theCleanArea; }

Failure failureFrom(const db::Error& error, std::string_view context) {
    Failure failure;
    failure.sqlcode = db::sqlcodeFor(error);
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

void finishReport(struct sqlca* ca, const Success& success) {
    if (success.code == sqlcodes::notFound) std::memcpy(ca->sqlstate, "02000", 5);
    if (success.code == sqlcodes::descriptorTooSmall) {
        std::memcpy(ca->sqlstate, "01005", 5);
        ca->sqlwarn[0] = 'W';
    }
    if (!success.warning.empty()) {
        ca->sqlwarn[0] = 'W';
        if (success.code == 0 && !success.truncated) std::memcpy(ca->sqlstate, "01V01", 5);
        putMessage(*ca, success.warning);
        remember(ca, success.code, success.warning);
    }
    if (success.truncated) {
        ca->sqlwarn[0] = 'W';
        ca->sqlwarn[1] = 'W';
        if (success.code == 0) std::memcpy(ca->sqlstate, "01004", 5);
    }
}

void reportFailure(struct sqlca* ca, const Failure& failure) {
    putFailure(*ca, failure);
    remember(ca, failure.sqlcode, failure.message);
}

std::string_view lastMessageFor(const struct sqlca* ca) {
    const LastFailure& last = runtimeState().lastFailure;
    if (ca == nullptr || last.ca != ca || last.code != ca->sqlcode) return {};
    // The area may hold a later outcome of the same code.
    const size_t shown = size_t(std::max<int16_t>(ca->sqlerrml, 0));
    if (shown == 0 || shown > last.message.size() || last.message.compare(0, shown, ca->sqlerrmc, shown) != 0)
        return {};
    return last.message;
}

}  // namespace vantor::runtime
