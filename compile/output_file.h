// The precompiler's outputs (generated files, the monitor file, the bind
// file), written through the one writer of files whole or not at all
// (interface/whole_file.h) and renamed into place only when the run has
// written every one of them whole: a file of an earlier run stays as it was
// until then, also when the run fails, is stopped by a signal or is killed.
#pragma once

#include <memory>

#include "interface/whole_file.h"

namespace vantor::compile {

using vantor::InterruptCleanup;
using vantor::OutputFile;
using vantor::injectWriteFailure;
using vantor::setTemporaryNameSource;

// The outputs of a precompilation wait for one another: between
// holdOutputs() and placeHeldOutputs() or dropHeldOutputs(), a finished
// generated file is kept back (keepOutput) instead of being placed.
void holdOutputs();
bool holdingOutputs();
// Finishes `output` and keeps it back while outputs are held; otherwise
// places it at once when whole.  Returns whether it was written whole.
bool keepOutput(std::unique_ptr<OutputFile> output);
// Places every held output (true when all of them are now in place), or
// removes their temporaries; either way no output is held afterwards.
bool placeHeldOutputs();
void dropHeldOutputs();

}  // namespace vantor::compile
