// The start of a precompilation: the database opened by its alias, the
// options read, the program identifier filled, the shadow transaction
// begun.
#pragma once

#include <memory>
#include <string_view>

#include "interface/services.h"
#include "services/failure.h"
#include "services/session.h"

namespace vantor::services {

struct StartRequest {
    std::string_view sourceName;
    std::string_view alias;
    std::string_view bindFileName;
    const OptionArray* options = nullptr;
};

// Fills programId (40 bytes) on success.
Outcome<std::unique_ptr<Session>> startSession(const StartRequest& request, unsigned char* programId);

// The bind file's name: ".bnd" is added to a name without extension.
std::string bindFileNameFor(std::string_view name);

}  // namespace vantor::services
