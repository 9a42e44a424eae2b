// A failure as a value, as the services and the run-time carry it until
// the C call that reports it: an sqlcode (code_table.h), its SQLSTATE and
// a message that names the object and says what to do.  At the call it
// goes into the caller's sqlca (sqlca_fill.h).
#pragma once

#include <cstdint>
#include <string>

namespace vantor {

struct Failure {
    int32_t sqlcode = 0;
    // Five characters: the database's own where it refused something; any
    // other length takes the code's SQLSTATE from the table when reported.
    std::string sqlstate;
    std::string message;
};

}  // namespace vantor
