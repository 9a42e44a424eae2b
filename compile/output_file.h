// The precompiler's outputs (generated files, the monitor file, the bind
// file), written through the one writer of files whole or not at all
// (interface/whole_file.h) and renamed into place only when the run has
// written every one of them whole: a file of an earlier run stays as it was
// until then, also when the run fails, is stopped by a signal or is killed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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
// `programIdPlaces` are the offsets at which the output holds the program
// identifier's lines of values (codegen's programIdLine 0 to 3, in turn),
// kept with it for rewriteHeldProgramIds.
bool keepOutput(std::unique_ptr<OutputFile> output, std::vector<std::size_t> programIdPlaces = {});
// Writes `lines`, the identifier's four lines of values as the services
// gave it at their end, over those of every held output (which are as
// long): true when each was written.  Done before placeHeldOutputs.
bool rewriteHeldProgramIds(const std::vector<std::string>& lines);
// Places every held output (true when all of them are now in place), or
// removes their temporaries; either way no output is held afterwards.
bool placeHeldOutputs();
void dropHeldOutputs();

}  // namespace vantor::compile
