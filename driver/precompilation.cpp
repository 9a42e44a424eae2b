// The start and the end of a precompilation: the option array, the monitor
// file and its banner, the service session, the elapsed time and the
// summary.
#include <array>
#include <iostream>
#include <memory>
#include <string>

#include "compile/compile.h"
#include "driver/driver.h"
#include "driver/options.h"

std::ofstream monitorFile;
int startTime = currentTimeOfDay();

namespace {

struct OptionArrayRelease {
    void operator()(OptionArray* array) const {
        if (optionArray == array) optionArray = nullptr;
        freeServiceArray(array);
    }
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

void writeBanner(const std::string& sourceName) {
    monitorFile << "Vantor precompiler for Kelmo Tarsa \n";
    monitorFile << "  compiling: " << sourceName << " " << formatToday() << " " << formatTimeOfDay(startTime);
}

bool startPrecompilation(const std::string& sourceName, int argc, char** argv) {
    std::unique_ptr<OptionArray, OptionArrayRelease> options(makeServiceArray<OptionArray>(optionArrayEntries));
    optionArray = options.get();

    PrecompilationSettings settings = settingsFor(sourceName.c_str(), argc > 2 ? argv[2] : nullptr);
    for (int i = 3; i < argc; ++i)
        if (argv[i] != nullptr) applyOption(argv[i], settings);
    passSettings = settings.pass;
    forgetDependencies();
    addOption(1, settings.dateFormat);
    addOption(2, 1);
    addOption(3, 1);

    // A monitor file that is the source file itself (an M option naming it,
    // a source named like prog.pre) is not opened: emptying it would
    // destroy the program before it is read.
    bool monitorIsSource = sameFile(settings.monitorFileName, findSourceFile(settings.sourceName));
    monitorFile.close();
    monitorFile.clear();
    if (!monitorIsSource) monitorFile.open(settings.monitorFileName, std::ios::out | std::ios::trunc);
    if (!monitorFile.is_open()) {
        monitorFile.setstate(std::ios::failbit);
        std::cout << "could not open monitor file " << settings.monitorFileName;
    }
    writeBanner(settings.sourceName);
    monitorFile.close();
    monitorFile.clear();
    if (!monitorIsSource) monitorFile.open(settings.monitorFileName, std::ios::out | std::ios::app);
    if (!monitorFile.is_open()) monitorFile.setstate(std::ios::failbit);

    bool fits = fitsServiceLength(settings.sourceName, "source file name") &&
                fitsServiceLength(settings.databaseName, "database name") &&
                fitsServiceLength(settings.bindFileName, "bind file name");
    if (!fits) {
        options.reset();
        endPrecompilation();
        return false;
    }

    uint16_t sourceLength = uint16_t(settings.sourceName.size());
    uint16_t databaseLength = uint16_t(settings.databaseName.size());
    uint16_t bindLength = uint16_t(settings.bindFileName.size());
    sqlainit(&sourceLength, settings.sourceName.c_str(), &databaseLength, settings.databaseName.c_str(), nullptr,
             nullptr, &bindLength, settings.bindFileName.c_str(), options.get(), programId, nullptr, &sqlca);
    options.reset();

    if (sqlca.sqlcode < 0) {
        // The run ends here, so the user is told why on standard output.
        std::array<char, 256> message{};
        sqlaintp_api(message.data(), 255, 60, "sqlzk001.mo", &sqlca);
        message.back() = '\0';
        std::cout << message.data() << "\n";
        endPrecompilation();
        return false;
    }
    return true;
}

void endPrecompilation() {
    int endTime = currentTimeOfDay();
    uint16_t saveFlag = 1;
    sqlafini(&saveFlag, nullptr, &sqlca);
    int elapsed = normalizeTimeOfDay(long(endTime) - startTime);

    monitorFile << "\n\n Elapsed time: " << formatTimeOfDay(elapsed) << "\n";
    monitorFile << (sqlca.sqlwarn[6] == 1 ? "access program created \n" : "WARNING - ACCESS PROGRAM NOT CREATED \n");
    monitorFile << (sqlca.sqlwarn[7] == 1 ? "bind program created\n" : "WARNING - BIND PROGRAM NOT CREATED\n");
    monitorFile << "precompiler ending " << formatTimeOfDay(endTime) << "\n";
    monitorFile.close();
}
