// The source pass: copies one source file into its generated file, line by
// line, gathers each embedded statement up to its ";" and hands it to the
// statement compiler, whose generated code follows the statement's echo.
// A pass runs again, nested, for a file an include statement names, so
// everything of one pass lives in its own call.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/line_directives.h"
#include "driver/source_checks.h"
#include "driver/source_lines.h"
#include "driver/statement_gathering.h"
#include "driver/statement_blocks.h"

namespace vantor::driver {

namespace {

using FileIdentity = Precompilation::FileIdentity;

// Keeps a pass in the run's running passes for as long as it runs: the
// identity of its input, when the file has one, and its two names.
class RunningPassEntry {
public:
    RunningPassEntry(Precompilation& run, const std::string& input, const std::string& output);
    ~RunningPassEntry() {
        if (registered_ && !run_.activePasses.empty()) run_.activePasses.pop_back();
        if (!run_.runningPasses.empty()) run_.runningPasses.pop_back();
    }
    RunningPassEntry(const RunningPassEntry&) = delete;
    RunningPassEntry& operator=(const RunningPassEntry&) = delete;

private:
    Precompilation& run_;
    bool registered_;
};

// The file an include statement's name opens, from the innermost pass.
std::string includeInput(const Precompilation& run, const std::string& name) {
    return findIncludeFile(run, name, run.runningPasses.empty() ? std::string() : run.runningPasses.back().input);
}

bool identityOf(const std::string& name, FileIdentity& identity) {
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

bool isActive(const Precompilation& run, const FileIdentity& identity) {
    for (const FileIdentity& active : run.activePasses)
        if (active.device == identity.device && active.inode == identity.inode) return true;
    return false;
}

bool isDirectory(const std::string& name) {
    struct stat status {};
    return stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

RunningPassEntry::RunningPassEntry(Precompilation& run, const std::string& input, const std::string& output)
    : run_(run) {
    FileIdentity identity{};
    registered_ = identityOf(input, identity);
    if (registered_) run.activePasses.push_back(identity);
    run.runningPasses.push_back({input, output});
}

// Opens the generated file, unless it is a file some running pass reads:
// putting the new file in its place would destroy the source being
// precompiled.  A stream that is not opened drops every write, as the pass
// expects.
void openGeneratedFile(Precompilation& run, OutputFile& out, const std::string& name) {
    FileIdentity identity{};
    bool isInput = identityOf(name, identity) && isActive(run, identity);
    if (isInput || !out.open(name)) {
        out.setstate(std::ios::failbit);
        std::cout << " could not open output file " << name << "\n";
        run.runStatus().outputFailed = true;
        run.diagnostics().reportError({name, 0}, isInput ? std::string("could not open the generated file: it is a file being precompiled")
                                       : "could not open the generated file: " + std::string(std::strerror(out.openError())));
    }
}

}  // namespace

bool isSqlLine(const std::string& text) {
    std::string::size_type exec = text.find("EXEC ");
    return exec != std::string::npos && text.find("SQL ", exec + 5) != std::string::npos;
}

void writeProgressLine(Precompilation& run, const std::string& text) {
    run.monitorFile() << formatTimeOfDay(currentTimeOfDay()) << " " << text << "\n";
}

bool sourcePassActive(const Precompilation& run, const std::string& name) {
    FileIdentity identity{};
    return identityOf(includeInput(run, name), identity) && isActive(run, identity);
}

void includeSourceFile(Precompilation& run, const std::string& name) {
    // A file that includes itself, directly or through others, would nest
    // passes without end.
    if (sourcePassActive(run, name)) {
        std::cout << "recursive include skipped: " << name << "\n";
        run.runStatus().inputFailed = true;
        run.diagnostics().reportError(run.diagnostics().currentStatement.location,
                                      "the included file " + name + " includes itself; include skipped");
        return;
    }
    if (run.includeDepth >= maximumIncludeDepth) {
        std::cout << "include nested more than " << maximumIncludeDepth << " deep, skipped: " << name << "\n";
        run.runStatus().inputFailed = true;
        run.diagnostics().reportError(run.diagnostics().currentStatement.location,
                                      "includes nested more than " + std::to_string(maximumIncludeDepth) +
                                          " deep; the include of " + name + " skipped");
        return;
    }
    ++run.includeDepth;
    runSourcePass(run, name);
    --run.includeDepth;
}

void writeStatementCode(Precompilation& run, codegen::StatementWalk&& walk, std::ostream& out) {
    while (std::optional<std::string> included = walk.resume(run, out)) includeSourceFile(run, *included);
}

namespace {

// Under the S option an executable statement's code stands in braces of its
// own: " {" ends the echo's last line, " }" takes a line of its own after
// the code, whose every task ends its line.  Without it, the warnings say
// where the code needs a block.
void writeCompiledStatement(Precompilation& run, StatementBlocks& blocks, codegen::StatementWalk&& walk,
                            const SourceLocation& where, std::ostream& out) {
    if (!run.passSettings.statementBlocks) {
        blocks.statement(run, walk, where);
        writeStatementCode(run, std::move(walk), out);
        return;
    }
    bool enclosed = walk.writesExecutableCode();
    if (enclosed) out << "{\n";
    writeStatementCode(run, std::move(walk), out);
    if (enclosed) out << " }\n";
}

}  // namespace

void runSourcePass(Precompilation& run, std::string fileName) {
    // The pass of the source itself runs with no other; every other pass is
    // an include's.
    bool nested = !run.runningPasses.empty();
    std::string inputName = nested ? includeInput(run, fileName) : findSourceFile(fileName);
    std::ifstream in;
    bool directory = isDirectory(inputName);
    if (!directory) in.open(inputName, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        int why = directory ? EISDIR : errno;
        std::cout << "could not process file: " << fileName << "\n";
        run.runStatus().inputFailed = true;
        // An include is reported at the statement that names it.
        if (nested)
            run.diagnostics().reportError(run.diagnostics().currentStatement.location,
                                        "could not open the included file " + fileName + ": " + std::strerror(why));
        else
            run.diagnostics().reportError({fileName, 0},
                                        std::string("could not read the source file: ") + std::strerror(why));
        return;
    }
    recordDependency(run, inputName);

    std::string outputName =
        nested ? includeGeneratedFileName(run, fileName, sameFile(inputName, findSourceFile(fileName)),
                                          run.runningPasses.back().output)
               : mainGeneratedFileName(run, fileName);
    RunningPassEntry running(run, inputName, outputName);
    // The file waits for the run's other outputs after the pass, so it
    // lives on the heap; its own buffer is large, as generated files run to
    // megabytes.
    std::unique_ptr<OutputFile> output = std::make_unique<OutputFile>();
    OutputFile& out = *output;
    openGeneratedFile(run, out, outputName);
    writeProgressLine(run, "Processing " + outputName);
    out << "// \n"
        << "// processed by precompiler  " << formatToday() << "  " << formatTimeOfDay(currentTimeOfDay()) << "\n"
        << "// \n";

    // Each line is read whole, whatever its length.  The texts live across
    // the loop, so a line of a length seen before needs no new memory.
    SourceLines lines(in);
    int lineNumber = 0;
    std::string line, statementText;
    // Under the L option: whether the next copied line continues a run of
    // copied lines the last directive maps, and whether the text written
    // last ended its line.
    const bool mapLines = run.passSettings.lineDirectives;
    bool inCopiedRun = false, atLineStart = true;
    StatementBlocks blocks;
    while (lines.next(line)) {
        ++lineNumber;
        const int depthBefore = run.blockCommentDepth;
        statementText.assign(line);
        stripComments(statementText, false, run.blockCommentDepth);

        // A line that does not mention exec holds no EXEC SQL: the look for
        // the statement is spared, and the check of copied lines told.
        const bool execMentioned = mentionsExec(statementText);
        if (!execMentioned || !isSqlLine(statementText)) {
            if (mapLines && !inCopiedRun) {
                // The directive needs a line of its own.
                out << (atLineStart ? "" : "\n") << lineDirective(lineNumber, inputName);
                inCopiedRun = atLineStart = true;
            }
            line += '\n';
            out.write(line.data(), std::streamsize(line.size()));
            if (run.inDeclareSection()) {
                // The parser registers; the declaration to the services is
                // this layer's, as for every other variable.
                Variable* declared = parseDeclaration(run, statementText);
                if (declared != nullptr) declareVariable(run, *declared);
                checkDeclarationLine(run, statementText, declared, {inputName, lineNumber});
            }
            checkCopiedLine(run, statementText, inputName, lineNumber, execMentioned);
            blocks.copiedLine(statementText);
            continue;
        }

        int firstLine = lineNumber;
        // The statement is read as SQL from its EXEC on, its first line
        // too: what the stripping made of that line only told that it
        // holds a statement.
        run.blockCommentDepth = depthBefore;
        StatementGathering gathering(line, run.blockCommentDepth);
        bool unfinished = false;
        int runOnLine = 0;
        std::string echoText = "//### " + line;
        std::string writtenText = line;
        while (!gathering.ended()) {
            if (!lines.next(line)) {
                unfinished = true;
                gathering.finish();
                break;
            }
            ++lineNumber;
            echoText.append("\n//### ").append(line);
            writtenText.append(1, '\n').append(line);
            gathering.add(line);
            if (runOnLine == 0 && beginsStatement(gathering.lastLine())) runOnLine = lineNumber;
        }
        std::string& gathered = gathering.text();
        echoText += "\n ";
        checkStatementLines(run, gathered.substr(0, gathered.find('\n')), gathering.afterEnd(),
                            {inputName, firstLine});
        if (unfinished) {
            std::cout << "file " << fileName << " ends inside an unfinished statement that begins on line "
                      << firstLine << "\n";
            if (gathering.openRegion() == sql::Region::Literal || gathering.openRegion() == sql::Region::QuotedName)
                run.diagnostics().reportError({inputName, firstLine},
                                              std::string("the file ends inside a ") +
                                                  (gathering.openRegion() == sql::Region::Literal ? "string literal"
                                                                                                  : "quoted name") +
                                                  " that the statement opens and never closes");
        }
        // An unfinished statement is still compiled as it stands, so the
        // services judge it and no access program can leave it out unseen.
        run.diagnostics().currentStatement.location = {inputName, firstLine};
        run.diagnostics().currentStatement.text = writtenText;
        run.diagnostics().currentStatement.runOnLine = runOnLine;
        if (!mapLines) {
            out << echoText;
            writeCompiledStatement(run, blocks, compileStatement(run, gathered, out, lineNumber),
                                   {inputName, firstLine}, out);
        } else {
            if (!atLineStart) out << "\n";
            StatementLineMapping mapping(out.rdbuf(), firstLine, inputName);
            std::ostream mapped(&mapping);
            mapped << echoText;
            writeCompiledStatement(run, blocks, compileStatement(run, gathered, mapped, lineNumber),
                                   {inputName, firstLine}, mapped);
            if (!mapped) out.setstate(std::ios::badbit);
            // The places of a prologue written through the mapping are the
            // file's own offsets (the mapping's tellp is the file's).
            for (std::size_t offset : run.takeProgramIdPlaces(mapped)) run.noteProgramIdPlace(out, offset);
            inCopiedRun = false;
            atLineStart = mapping.atLineStart();
        }
        if (runOnLine != 0) reportRunOnStatement(run, {inputName, firstLine}, runOnLine, writtenText);
    }
    // A write the file did not take whole (a full disk) makes the file
    // something other than what the pass generated: no output of the run is
    // put in place then.  The places of the program identifier go with the
    // file (an output not kept takes its own with it).
    std::vector<std::size_t> programIdPlaces = run.takeProgramIdPlaces(out);
    if (out.temporaryName().empty()) return;
    if (!out.finish()) {
        run.diagnostics().reportError({out.name(), 0},
                                    "could not write the generated file: " + std::string(std::strerror(out.writeError())));
        run.runStatus().outputFailed = true;
    }
    compile::keepOutput(std::move(output), std::move(programIdPlaces));
}

}  // namespace vantor::driver
