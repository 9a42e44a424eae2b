// Writes the prologue codegen writes for the program GENFORM into the file
// named by its argument, at build time, so that generated_form.cpp compiles
// the very text vprep puts at a program's INCLUDE SQLCA and no copy of it
// can drift.  The identifier is the one generated_form_test.cpp stores the
// package under.
#include <cstring>
#include <fstream>
#include <iostream>

#include "codegen/codegen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_prologue FILE\n";
        return 2;
    }
    vantor::codegen::CodeGeneration run;
    std::memcpy(run.programId(), "VP01GENFORM             00112233445566aa", 40);
    std::ofstream out(argv[1], std::ios::binary);
    vantor::codegen::emitPrologue(run, out);
    out.close();
    if (!out) {
        std::cerr << "write_prologue: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
