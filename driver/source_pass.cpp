// The source pass: copies one source file into its generated file, line by
// line, gathers each embedded statement up to its ";" and hands it to the
// statement compiler, whose generated code follows the statement's echo.
// A pass runs again, nested, for a file an include statement names, so
// everything of one pass lives in its own call.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "codegen/codegen.h"
#include "compile/compile.h"
#include "driver/diagnostics.h"
#include "driver/driver.h"
#include "driver/line_directives.h"
#include "driver/source_checks.h"
#include "hostvars/hostvars.h"

namespace {

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

// A running pass: the file it reads (as opened) and the file it writes.
struct RunningPass {
    std::string input;
    std::string output;
};

// The files the running passes read, outermost first.
std::vector<FileIdentity> activePasses;
// All running passes, outermost first; a nested pass looks for its file
// beside the innermost one and writes its generated file beside that one's.
std::vector<RunningPass> runningPasses;

class RunningPassEntry {
public:
    RunningPassEntry(const std::string& input, const std::string& output) {
        runningPasses.push_back({input, output});
    }
    ~RunningPassEntry() {
        if (!runningPasses.empty()) runningPasses.pop_back();
    }
    RunningPassEntry(const RunningPassEntry&) = delete;
    RunningPassEntry& operator=(const RunningPassEntry&) = delete;
};

// The file an include statement's name opens, from the innermost pass.
std::string includeInput(const std::string& name) {
    return findIncludeFile(name, runningPasses.empty() ? std::string() : runningPasses.back().input);
}

bool identityOf(const std::string& name, FileIdentity& identity) {
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

bool isActive(const FileIdentity& identity) {
    for (const FileIdentity& active : activePasses)
        if (active.device == identity.device && active.inode == identity.inode) return true;
    return false;
}

bool isDirectory(const std::string& name) {
    struct stat status {};
    return stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Keeps the pass's input in activePasses for as long as the pass runs.
class ActivePass {
public:
    explicit ActivePass(const std::string& name) : registered_(identityOf(name, identity_)) {
        if (registered_) activePasses.push_back(identity_);
    }
    ~ActivePass() {
        if (registered_ && !activePasses.empty()) activePasses.pop_back();
    }
    ActivePass(const ActivePass&) = delete;
    ActivePass& operator=(const ActivePass&) = delete;

private:
    FileIdentity identity_{};
    bool registered_;
};

// Opens the generated file, unless it is a file some running pass reads:
// putting the new file in its place would destroy the source being
// precompiled.  A stream that is not opened drops every write, as the pass
// expects.
void openGeneratedFile(OutputFile& out, const std::string& name) {
    FileIdentity identity{};
    bool isInput = identityOf(name, identity) && isActive(identity);
    if (isInput || !out.open(name)) {
        out.setstate(std::ios::failbit);
        std::cout << " could not open output file " << name << "\n";
        runStatus.outputFailed = true;
        reportError({name, 0}, isInput ? std::string("could not open the generated file: it is a file being precompiled")
                                       : "could not open the generated file: " + std::string(std::strerror(out.openError())));
    }
}

}  // namespace

bool isSqlLine(const std::string& text) {
    std::string::size_type exec = text.find("EXEC ");
    return exec != std::string::npos && text.find("SQL ", exec + 5) != std::string::npos;
}

void writeProgressLine(const std::string& text) {
    monitorFile << formatTimeOfDay(currentTimeOfDay()) << " " << text << "\n";
}

bool sourcePassActive(const std::string& name) {
    FileIdentity identity{};
    return identityOf(includeInput(name), identity) && isActive(identity);
}

void forgetActivePasses() {
    activePasses.clear();
    runningPasses.clear();
}

void runSourcePass(std::string fileName) {
    // The pass of the source itself runs with no other; every other pass is
    // an include's.
    bool nested = !runningPasses.empty();
    std::string inputName = nested ? includeInput(fileName) : findSourceFile(fileName);
    std::ifstream in;
    bool directory = isDirectory(inputName);
    if (!directory) in.open(inputName, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        int why = directory ? EISDIR : errno;
        std::cout << "could not process file: " << fileName << "\n";
        runStatus.inputFailed = true;
        // An include is reported at the statement that names it.
        if (nested)
            reportError(currentStatement.location,
                        "could not open the included file " + fileName + ": " + std::strerror(why));
        else
            reportError({fileName, 0}, std::string("could not read the source file: ") + std::strerror(why));
        return;
    }
    ActivePass active(inputName);
    recordDependency(inputName);

    std::string outputName =
        nested ? includeGeneratedFileName(fileName, sameFile(inputName, findSourceFile(fileName)),
                                          runningPasses.back().output)
               : mainGeneratedFileName(fileName);
    RunningPassEntry running(inputName, outputName);
    // The file waits for the run's other outputs after the pass, so it
    // lives on the heap; its own buffer is large, as generated files run to
    // megabytes.
    std::unique_ptr<OutputFile> output = std::make_unique<OutputFile>();
    OutputFile& out = *output;
    openGeneratedFile(out, outputName);
    writeProgressLine("Processing " + outputName);
    out << "// \n"
        << "// processed by precompiler  " << formatToday() << "  " << formatTimeOfDay(currentTimeOfDay()) << "\n"
        << "// \n";

    // std::getline reads each line whole, whatever its length.  The texts
    // live across the loop, so a line of a length seen before needs no new
    // memory.
    int lineNumber = 0;
    std::string line, statementText;
    // Under the L option: whether the next copied line continues a run of
    // copied lines the last directive maps, and whether the text written
    // last ended its line.
    const bool mapLines = passSettings.lineDirectives;
    bool inCopiedRun = false, atLineStart = true;
    while (std::getline(in, line)) {
        ++lineNumber;
        statementText.assign(line);
        stripComments(statementText, false);

        if (!isSqlLine(statementText)) {
            if (mapLines && !inCopiedRun) {
                // The directive needs a line of its own.
                out << (atLineStart ? "" : "\n") << lineDirective(lineNumber, inputName);
                inCopiedRun = atLineStart = true;
            }
            line += '\n';
            out.write(line.data(), std::streamsize(line.size()));
            if (inDeclareSection()) {
                std::size_t known = variableRegistry.size();
                parseDeclaration(statementText);
                checkDeclarationLine(statementText,
                                     variableRegistry.size() > known ? &variableRegistry.back() : nullptr,
                                     {inputName, lineNumber});
            }
            checkCopiedLine(statementText, inputName, lineNumber);
            continue;
        }

        int firstLine = lineNumber;
        std::string firstStripped = statementText;
        bool unfinished = false;
        std::string echoText = "//### " + line;
        std::string writtenText = line;
        while (statementText.find(';') == std::string::npos) {
            if (!std::getline(in, line)) {
                unfinished = true;
                break;
            }
            ++lineNumber;
            echoText += "\n//### " + line;
            writtenText += "\n" + line;
            stripComments(line, true);
            // A line break keeps a continuation line's first word apart from
            // the last word before it; preparation turns it into a blank.
            statementText += "\n" + line;
        }
        echoText += "\n ";
        checkStatementLines(firstStripped, lineNumber == firstLine ? nullptr : &line, {inputName, firstLine});
        if (unfinished)
            std::cout << "file " << fileName << " ends inside an unfinished statement that begins on line "
                      << firstLine << "\n";
        // An unfinished statement is still compiled as it stands, so the
        // services judge it and no access program can leave it out unseen.
        currentStatement.location = {inputName, firstLine};
        currentStatement.text = std::move(writtenText);
        if (!mapLines) {
            out << echoText;
            compileStatement(statementText, out, lineNumber);
            continue;
        }
        if (!atLineStart) out << "\n";
        StatementLineMapping mapping(out.rdbuf(), firstLine, inputName);
        std::ostream mapped(&mapping);
        mapped << echoText;
        compileStatement(statementText, mapped, lineNumber);
        if (!mapped) out.setstate(std::ios::badbit);
        inCopiedRun = false;
        atLineStart = mapping.atLineStart();
    }
    // A write the file did not take whole (a full disk) makes the file
    // something other than what the pass generated: no output of the run is
    // put in place then.
    if (out.temporaryName().empty()) return;
    if (!out.finish()) {
        reportError({out.name(), 0}, "could not write the generated file: " + std::string(std::strerror(out.writeError())));
        runStatus.outputFailed = true;
    }
    keepOutput(std::move(output));
}
