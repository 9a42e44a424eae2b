// The precompiler's outputs held back until all are whole: see output_file.h.
#include "compile/output_file.h"

#include <vector>

namespace vantor::compile {

namespace {

struct HeldOutput {
    std::unique_ptr<OutputFile> file;
    std::vector<std::size_t> programIdPlaces;
};
std::vector<HeldOutput> heldOutputs;
bool holding = false;

}  // namespace

// The drop clears `holding`, so the flag is set after it; outputs still held from before are
// discarded.
void holdOutputs() {
    dropHeldOutputs();
    holding = true;
}

bool holdingOutputs() { return holding; }

bool keepOutput(std::unique_ptr<OutputFile> output, std::vector<std::size_t> programIdPlaces) {
    bool whole = output->finish();
    if (holding) {
        // A file not written whole is held too; the false returned is how the caller learns of it.
        heldOutputs.push_back({std::move(output), std::move(programIdPlaces)});
    } else if (whole) {
        whole = output->place();
    } else {
        output->discard();
    }
    return whole;
}

bool rewriteHeldProgramIds(const std::vector<std::string>& lines) {
    if (lines.empty()) return false;
    bool all = true;
    for (HeldOutput& output : heldOutputs)
        for (std::size_t i = 0; i < output.programIdPlaces.size(); ++i)
            all = output.file->rewrite(output.programIdPlaces[i], lines[i % lines.size()]) && all;
    return all;
}

bool placeHeldOutputs() {
    bool all = true;
    // place() stands left of &&, so one failure does not keep the rest from being tried.
    for (HeldOutput& output : heldOutputs) all = output.file->place() && all;
    heldOutputs.clear();
    holding = false;
    return all;
}

void dropHeldOutputs() {
    for (HeldOutput& output : heldOutputs) output.file->discard();
    heldOutputs.clear();
    holding = false;
}

}  // namespace vantor::compile
