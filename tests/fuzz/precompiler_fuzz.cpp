// Fuzz harness: the whole precompiler on one source file.
//
// The input is a script for the services double and up to three source
// files, separated by NUL bytes: script, a.sqc, b.sqh, c.sqc.  An input
// without a NUL is the main file alone, answered by the double's fixed task
// list.  The script's first bytes also choose the command line (arguments
// from a fixed menu, so a run never names a path outside its folder), and
// its further bytes answer every service call, so generated code, includes
// of the other two files and error reports are all reached.  Each run works
// in a freshly emptied folder, as a precompilation of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "fuzz_services.h"
#include "work_folder.h"

namespace {

const char* const fileNames[] = {"a.sqc", "b.sqh", "c.sqc"};

const char* const optionMenu[] = {
    "/B",     "/b=x.bnd", "/F=USA", "/F=EUR",     "/F=ISO", "/F=JIS", "/F=LOC", "/F=XYZ",
    "/I=RR",  "/I=CS",    "/I",     "/K=ALL",     "/K=UNAMBIG", "/K=NO", "/M=m.pre",
    "-",      "/",        "",       "/Q=1",       "/-B",    "-/B",    "-i=rr",  "/k=all",
    "/L",     "/P=.",     "/P=inc", "/O=.",       "/O=out", "/D=a.d", "/d=",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enterWorkFolder("precompiler");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (fuzz::workFolder().empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> pieces = fuzz::splitBytes(input, '\0');
    std::string_view script;
    if (pieces.size() > 1) {
        script = pieces.front();
        pieces.erase(pieces.begin());
    }

    fuzz::emptyWorkFolder();
    for (std::size_t i = 0; i < pieces.size() && i < 3; ++i) fuzz::writeFile(fileNames[i], pieces[i]);

    // The command line takes the script's first bytes: its shape, then the
    // number of options and one byte per option; the double answers from
    // the rest.
    std::size_t used = 0;
    auto take = [&]() -> uint8_t { return used < script.size() ? uint8_t(script[used++]) : 0; };
    std::vector<std::string> arguments = {"vprep"};
    uint8_t shape = script.empty() ? 2 : take() % 16;
    if (shape != 0) arguments.push_back("a.sqc");
    if (shape > 1) {
        arguments.push_back("SAMPLE");
        // Up to eleven options: more I and K options than the option array holds.
        int count = take() % 12;
        for (int i = 0; i < count; ++i)
            arguments.push_back(optionMenu[take() % (sizeof optionMenu / sizeof optionMenu[0])]);
    }

    fuzz::startScriptedServices(script.substr(used));
    fuzz::runPrecompiler(arguments);
    return 0;
}
