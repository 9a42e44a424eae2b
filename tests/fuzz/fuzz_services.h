// A stand-in for the precompiler services that answers every call from the
// fuzzer's bytes: the program identifier, the outcome of each host-variable
// declaration, and for each statement its sqlcode, statement type, section,
// task list and host-variable uses.  It also gives answers a well-behaved
// service never would (a task count above the array's room, token ids that
// name no variable, uses that promise an indicator no entry holds), because
// the precompiler must survive them without reading out of bounds.
#pragma once

#include <string_view>

namespace fuzz {

// Starts answering from `script`; an empty script gives a fixed task list
// that reaches every kind of generated line.
void startScriptedServices(std::string_view script);

}  // namespace fuzz
