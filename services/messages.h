// Messages: how an outcome goes into an sqlca, and the text sqlaintp_api
// gives for any sqlca, broken into lines.
#pragma once

#include "interface/services.h"
#include "services/failure.h"

namespace vantor::services {

// The full text of the last failure the services reported; sqlerrmc holds
// only its first 70 bytes, so sqlaintp_api takes the text from here when
// the sqlca it is given still holds that failure.
struct LastFailure {
    bool set = false;
    Failure failure;
};

void setSuccess(sqlca& ca);
void setFailure(sqlca& ca, const Failure& failure, LastFailure& last);

// The message for `ca`: "SQL0204N <text> SQLSTATE=42P01", broken into
// lines of at most `lineWidth` characters (no breaking when it is 0 or
// less) and cut to fit `bufferSize` with its NUL.  Returns the length
// written, or -1 when there is no room at all.
int formatMessage(char* buffer, int bufferSize, int lineWidth, const sqlca& ca, const LastFailure& last);

// What a code means, for an sqlca the services did not fill themselves.
const char* codeDescription(int32_t sqlcode);

}  // namespace vantor::services
