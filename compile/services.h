// Forwards to the services interface, which lives in interface/ beside the
// codes the precompiler, the services and the run-time share.  Kept for
// outside tools and test doubles that include this path.
#pragma once

#include "interface/services.h"
