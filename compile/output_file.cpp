// The precompiler's outputs held back until all are whole: see output_file.h.
#include "compile/output_file.h"

#include <vector>

namespace vantor::compile {

namespace {

std::vector<std::unique_ptr<OutputFile>> heldOutputs;
bool holding = false;

}  // namespace

void holdOutputs() {
    dropHeldOutputs();
    holding = true;
}

bool holdingOutputs() { return holding; }

bool keepOutput(std::unique_ptr<OutputFile> output) {
    bool whole = output->finish();
    if (holding) {
        heldOutputs.push_back(std::move(output));
    } else if (whole) {
        whole = output->place();
    } else {
        output->discard();
    }
    return whole;
}

bool placeHeldOutputs() {
    bool all = true;
    for (std::unique_ptr<OutputFile>& output : heldOutputs) all = output->place() && all;
    heldOutputs.clear();
    holding = false;
    return all;
}

void dropHeldOutputs() {
    for (std::unique_ptr<OutputFile>& output : heldOutputs) output->discard();
    heldOutputs.clear();
    holding = false;
}

}  // namespace vantor::compile
