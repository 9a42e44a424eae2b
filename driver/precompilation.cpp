// The start and the end of a precompilation: the option array, the monitor
// file and its banner, the service session, the elapsed time and the
// summary.
#include <array>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "driver/driver.h"
#include "driver/options.h"

namespace vantor::driver {

namespace {

// The services add ".bnd" to a bind file name whose own name has no ".".
std::string finalBindFileName(const std::string& name) {
    std::string::size_type slash = name.find_last_of("/\\");
    std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? name + ".bnd" : name;
}

// The services name the package after the source file's own name without
// its extension, upper-cased and cut to 20 characters.
void warnOfCutPackageName(Precompilation& run, const std::string& sourceName) {
    std::string name = sourceName.substr(sourceName.find_last_of("/\\") + 1);
    std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    if (name.size() <= 20) return;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    run.diagnostics().reportWarning({sourceName, 0}, "the package name is cut to 20 characters: " + name.substr(0, 20) +
                                                       "; programs whose names begin alike share one package");
}

// The services' whole message, unbroken: lines of the monitor's width would
// cut a long path in two, and 255 bytes may not hold it.
std::string messageOnOneLine() {
    std::array<char, 1024> message{};
    if (sqlaintp_api(message.data(), int(message.size()) - 1, 0, "sqlzk001.mo", &sqlca) < 0) message[0] = '\0';
    message.back() = '\0';
    std::string line = message.data();
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
    return line;
}

void reportMonitorWriteError(Precompilation& run) {
    run.diagnostics().reportError(
        {run.monitorFile().name(), 0},
        "could not write the monitor file: " + std::string(std::strerror(run.monitorFile().writeError())));
    run.runStatus().monitorFailed = true;
}

// Puts every output of the run in place when each was written whole, or
// leaves the earlier files as they were and removes the temporaries.
void placeOutputs(Precompilation& run) {
    RunStatus& runStatus = run.runStatus();
    OutputFile& monitorFile = run.monitorFile();
    std::unique_ptr<OutputFile>& bindFile = run.bindFile;
    bool whole = !runStatus.outputFailed && !runStatus.monitorFailed;
    if (bindFile && !(whole && runStatus.bindFileCreated)) bindFile->discard();
    if (!whole) {
        compile::dropHeldOutputs();
        monitorFile.discard();
        bindFile.reset();
        return;
    }
    bool placed = compile::placeHeldOutputs();
    if (bindFile && runStatus.bindFileCreated && !bindFile->place()) {
        run.diagnostics().reportError({bindFile->name(), 0}, "could not put the bind file in place: " + std::string(std::strerror(bindFile->writeError())));
        placed = false;
    }
    bindFile.reset();
    // The monitor file goes last: it reports on the files before it.
    if (!monitorFile.place()) {
        run.diagnostics().reportError({monitorFile.name(), 0}, "could not put the monitor file in place: " + std::string(std::strerror(monitorFile.writeError())));
        placed = false;
    }
    if (!placed) runStatus.otherFailed = true;
}

// With the R option the services write the program identifier again at
// sqlafini, with the token derived from the package they stored: the held
// generated files get it in place of the one of sqlainit.  An identifier
// whose text is not as long as the one written cannot be put in its place:
// the files would no longer compile as the run wrote them, so none of them
// is placed.
void rewriteProgramIds(Precompilation& run, const unsigned char* startId) {
    if (std::memcmp(startId, run.programId(), 40) == 0) return;
    std::vector<std::string> lines;
    bool fits = true;
    for (int line = 0; line < 4; ++line) {
        lines.push_back(codegen::programIdLine(run.programId(), line));
        fits = fits && lines.back().size() == codegen::programIdLine(startId, line).size();
    }
    if (fits && compile::rewriteHeldProgramIds(lines)) return;
    run.diagnostics().reportError({}, fits ? "could not write the program identifier into the generated files"
                                           : "the program identifier the services gave at their end does not fit "
                                             "the generated files");
    run.runStatus().outputFailed = true;
}

struct OptionArrayRelease {
    void operator()(OptionArray* array) const { freeServiceArray(array); }
};

constexpr std::string::size_type longestServiceText = 65535;

// The services take every text with a 16-bit length; a longer one would
// reach them cut short and name another file or database.
bool fitsServiceLength(const std::string& text, const char* what) {
    if (text.size() <= longestServiceText) return true;
    std::cout << what << " too long: more than 65535 characters\n";
    return false;
}

}  // namespace

void writeBanner(Precompilation& run, const std::string& sourceName) {
    run.monitorFile() << "Vantor precompiler for Kelmo Tarsa \n";
    run.monitorFile() << "  compiling: " << sourceName << " " << formatToday() << " " << formatTimeOfDay(run.startTime);
}

bool startPrecompilation(Precompilation& run, const std::string& sourceName, int argc, char** argv) {
    std::unique_ptr<OptionArray, OptionArrayRelease> options(makeServiceArray<OptionArray>(optionArrayEntries));
    RunStatus& runStatus = run.runStatus();
    OutputFile& monitorFile = run.monitorFile();
    std::unique_ptr<OutputFile>& bindFile = run.bindFile;

    runStatus = RunStatus();
    PrecompilationSettings settings = settingsFor(sourceName.c_str(), argc > 2 ? argv[2] : nullptr);
    for (int i = 3; i < argc; ++i)
        if (argv[i] != nullptr) applyOption(run, argv[i], settings, options.get());
    run.passSettings = settings.pass;
    run.sourceName = settings.sourceName;
    // A build that sends its generated files into a folder of its own gets
    // the monitor file there too, not beside the source in the source tree.
    if (!settings.monitorFileNamed) settings.monitorFileName = besideMainGeneratedFile(run, settings.monitorFileName);
    run.setPerThread(settings.pass.perThread);
    run.dependencies.clear();
    runStatus.bindFileRequested = !settings.bindFileName.empty();
    warnOfCutPackageName(run, settings.sourceName);
    addOption(options.get(), 1, settings.dateFormat);
    addOption(options.get(), 2, 1);
    addOption(options.get(), 3, 1);

    // A monitor file that is the source file itself (an M option naming it,
    // a source named like prog.pre) is not opened: it would replace the
    // program.  The outputs of the run wait for one another from here on.
    compile::holdOutputs();
    bool monitorIsSource = sameFile(settings.monitorFileName, findSourceFile(settings.sourceName));
    if (monitorIsSource || !monitorFile.open(settings.monitorFileName)) {
        monitorFile.setstate(std::ios::failbit);
        std::cout << "could not open monitor file " << settings.monitorFileName;
        runStatus.monitorFailed = true;
        run.diagnostics().reportError({settings.monitorFileName, 0},
                    monitorIsSource ? std::string("could not open the monitor file: it is the source file")
                                    : "could not open the monitor file: " + std::string(std::strerror(monitorFile.openError())));
    }
    writeBanner(run, settings.sourceName);

    std::string bindFileName = settings.bindFileName;
    bindFile.reset();
    if (!bindFileName.empty()) {
        bindFile = std::make_unique<OutputFile>();
        // Named after the source, it goes where the monitor file goes.
        std::string place = finalBindFileName(bindFileName);
        if (!settings.bindFileNamed) place = besideMainGeneratedFile(run, place);
        if (bindFile->open(place)) {
            bindFileName = bindFile->temporaryName();
        } else {
            run.diagnostics().reportError({bindFile->name(), 0}, "could not open the bind file: " + std::string(std::strerror(bindFile->openError())));
            runStatus.outputFailed = true;
        }
    }

    bool fits = fitsServiceLength(settings.sourceName, "source file name") &&
                fitsServiceLength(settings.databaseName, "database name") &&
                fitsServiceLength(bindFileName, "bind file name");
    if (!fits) {
        options.reset();
        endPrecompilation(run);
        return false;
    }

    uint16_t sourceLength = uint16_t(settings.sourceName.size());
    uint16_t databaseLength = uint16_t(settings.databaseName.size());
    uint16_t bindLength = uint16_t(bindFileName.size());
    sqlainit(&sourceLength, settings.sourceName.c_str(), &databaseLength, settings.databaseName.c_str(), nullptr,
             nullptr, &bindLength, bindFileName.c_str(), options.get(), run.programId(), nullptr, &sqlca);
    options.reset();

    if (sqlca.sqlcode < 0) {
        // The run ends here, so the user is told why: on standard output as
        // always, in the monitor file under the banner, and on standard error
        // as the one line a build shows, which is fetched whole first.
        std::string whole = messageOnOneLine();
        std::array<char, 256> message{};
        sqlaintp_api(message.data(), 255, 60, "sqlzk001.mo", &sqlca);
        message.back() = '\0';
        std::cout << message.data() << "\n";
        monitorFile << "\n" << message.data();
        run.diagnostics().reportError({}, "the precompilation could not start: " + whole);
        endPrecompilation(run);
        return false;
    }
    return true;
}

void endPrecompilation(Precompilation& run) {
    RunStatus& runStatus = run.runStatus();
    OutputFile& monitorFile = run.monitorFile();
    int endTime = currentTimeOfDay();
    // The monitor file's trouble is known before sqlafini when a write
    // failed already: then nothing is stored either.
    monitorFile.flush();
    if (!runStatus.monitorFailed && monitorFile.fail()) reportMonitorWriteError(run);
    uint16_t saveFlag = saveFlagOfRun(run);
    std::array<unsigned char, 40> startId;
    std::memcpy(startId.data(), run.programId(), startId.size());
    sqlafini(&saveFlag, nullptr, &sqlca);
    // A warning on the package (one of another source replaced), at the
    // source file as a whole.
    if (sqlca.sqlcode == 0 && sqlca.sqlwarn[0] == 'W')
        run.diagnostics().reportWarning({run.sourceName, 0}, compile::servicesWarningText());
    rewriteProgramIds(run, startId.data());
    runStatus.accessProgramCreated = sqlca.sqlwarn[6] == 1;
    runStatus.bindFileCreated = sqlca.sqlwarn[7] == 1;
    int elapsed = normalizeTimeOfDay(long(endTime) - run.startTime);

    monitorFile << "\n\n Elapsed time: " << formatTimeOfDay(elapsed) << "\n";
    monitorFile << (sqlca.sqlwarn[6] == 1 ? "access program created \n" : "WARNING - ACCESS PROGRAM NOT CREATED \n");
    monitorFile << (sqlca.sqlwarn[7] == 1 ? "bind program created\n" : "WARNING - BIND PROGRAM NOT CREATED\n");
    monitorFile << "precompiler ending " << formatTimeOfDay(endTime) << "\n";
    if (!runStatus.monitorFailed && !monitorFile.finish()) reportMonitorWriteError(run);
    placeOutputs(run);
}

// A run that could not read or write one of its files stores nothing: the
// package would stand for a program whose generated text is missing or
// cut short.  Nor does a run given an option it does not know, or one with
// a statement that ran on into the next.
uint16_t saveFlagOfRun(const Precompilation& run) {
    const RunStatus& status = run.runStatus();
    return status.inputFailed || status.outputFailed || status.monitorFailed || status.badOption ||
                   status.runOnStatements > 0
               ? 0
               : 1;
}

int exitStatusOfRun(const Precompilation& run) {
    const RunStatus& status = run.runStatus();
    bool failed = status.inputFailed || status.outputFailed || status.monitorFailed || status.otherFailed ||
                  status.badOption ||
                  status.rejectedStatements > 0 || status.runOnStatements > 0 || !status.accessProgramCreated ||
                  (status.bindFileRequested && !status.bindFileCreated);
    return failed ? 1 : 0;
}

}  // namespace vantor::driver
