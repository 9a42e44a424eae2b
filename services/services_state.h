// The services' program-wide state: the running precompilation, if any,
// and the last failure reported (for sqlaintp_api).  The five calls are
// the only users.
#pragma once

#include <memory>

#include "services/messages.h"
#include "services/session.h"

namespace vantor::services {

struct ServicesState {
    std::unique_ptr<Session> session;
    LastFailure lastFailure;
};

ServicesState& servicesState();

}  // namespace vantor::services
