// The driver: entry point, command line and options, the start and end of
// the precompilation, the monitor file, the source pass and comment
// stripping.  The top layer of the precompiler, over compile/, codegen/ and
// hostvars/; Precompilation is the whole state of one run of vprep.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "compile/compile.h"

namespace vantor::driver {

using compile::OutputFile;
using compile::RunStatus;
using compile::SourceLocation;
using compile::StatementCompilation;
using hostvars::Variable;

// Time of day as seconds since midnight, brought into 0..86399.
int normalizeTimeOfDay(long seconds);
int currentTimeOfDay();

// Includes nest at most this deep; a deeper one is skipped with a message.
constexpr int maximumIncludeDepth = 200;

// What the options that only vprep reads ask of the source passes: set by
// startPrecompilation, read by every pass.
struct PassSettings {
    // P options, in the order given: folders where an included file is
    // looked for after its own name and the folder of the including file.
    std::vector<std::string> includeFolders;
    // O option: the folder the generated files are written into; empty for
    // the names the source and include names give.
    std::string outputFolder;
    // D option: the dependency file to write; empty for none.
    std::string dependencyFile;
    // L option: #line directives that map the generated file to its source.
    bool lineDirectives = false;
    // T option: the prologue makes sqlca, _RC and the WHENEVER flags each
    // thread's own.
    bool perThread = false;
    // S option: the code of each executable statement stands in a block of
    // its own, so that it declares nothing into the program's block and
    // falls whole under an if, else, for or while before it.
    bool statementBlocks = false;
};

// One run of vprep: everything the run holds, from the start of the entry
// point to its end, in one object handed by reference to every layer.  Each
// layer's part is a base that keeps its state to itself:
// StatementCompilation (the monitor file, the work areas), CodeGeneration
// (the WHENEVER actions, the declare-section flag, the SQLDA counter, the
// program identifier), HostVariables (the type table and the registry).
// The driver's own part follows; it is the top layer, read by the driver
// alone, so its fields stay plain.
struct Precompilation : StatementCompilation {
    // Time of day when the run began, seconds since midnight.
    int startTime = currentTimeOfDay();
    // Block comments left open by the lines stripped so far; never reset
    // between lines or files.
    int blockCommentDepth = 0;
    PassSettings passSettings;

    // The running passes, outermost first: the identity of the file each
    // reads (a file a pass reads is never included again nor overwritten)
    // and the names it reads and writes (a nested pass looks for its file
    // beside the innermost one and writes its generated file beside that
    // one's).
    struct FileIdentity {
        dev_t device;
        ino_t inode;
    };
    std::vector<FileIdentity> activePasses;
    struct RunningPass {
        std::string input;
        std::string output;
    };
    std::vector<RunningPass> runningPasses;
    // The include passes running now.  Each level is a source pass inside
    // the walk of its including statement, with both of its files open, so
    // a chain through many distinct files would exhaust the stack.
    int includeDepth = 0;
    // The files read so far, as the passes opened them, the source first.
    std::vector<std::string> dependencies;
    // The bind file the services write at sqlafini: they are given the name
    // of a temporary beside it, which is placed with the other outputs.
    std::unique_ptr<OutputFile> bindFile;
    // The source file as named on the command line, for diagnostics about
    // the run's package.
    std::string sourceName;
};

// The main flow: one Precompilation from start to end; returns the exit
// status.
int vprepMain(int argc, char** argv);
// The main flow on a precompilation the caller made.
int runPrecompilation(Precompilation& run, int argc, char** argv);
// Writes the usage for --help or -h, the version for --version, when an
// argument asks for either; true when one did (the run ends there).
bool answerHelpOrVersion(int argc, char** argv);

// The save flag for sqlafini: 1 only when every file was read and written
// whole so far.
uint16_t saveFlagOfRun(const Precompilation& run);
// 0 when every statement compiled, the access program (and a requested bind
// file) was created and every file was read and written whole; else 1.
int exitStatusOfRun(const Precompilation& run);

bool startPrecompilation(Precompilation& run, const std::string& sourceName, int argc, char** argv);
void writeBanner(Precompilation& run, const std::string& sourceName);
void endPrecompilation(Precompilation& run);

void runSourcePass(Precompilation& run, std::string fileName);
// A nested pass over the file an include statement names (task 17), unless
// a running pass reads that file or the includes nest too deep.
void includeSourceFile(Precompilation& run, const std::string& name);
// Writes a compiled statement's code into `out`: the walk stops at each
// include, whose nested pass runs here, between the tasks before it and the
// tasks after it.
void writeStatementCode(Precompilation& run, codegen::StatementWalk&& walk, std::ostream& out);
bool isSqlLine(const std::string& text);
void writeProgressLine(Precompilation& run, const std::string& text);
// Strips one line; `blockCommentDepth` carries open block comments from
// one line to the next.
void stripComments(std::string& text, bool sqlMode, int& blockCommentDepth);

// The generated file's name for a source file name.
std::string generatedFileName(const std::string& sourceName);
// The source file name with the four characters that begin at the first "."
// of its own name removed; the name itself when that holds no ".".
std::string baseNameOf(const std::string& sourceName);
// The name under which a source or include file can be opened: the name
// itself when it exists, else the one file of its folder that matches it
// with letter case ignored, else the name unchanged.
std::string findSourceFile(const std::string& name);
// The file an include statement's name opens, looked for in this order: the
// name as written, the folder of `includingFile`, the P folders; in each
// place letter case is ignored as findSourceFile ignores it.  The name
// itself when it is found nowhere.
std::string findIncludeFile(const Precompilation& run, const std::string& name, const std::string& includingFile);
// The generated file of the main source under the O option: the folder
// given, then the source's own generated name.  For an include: beside the
// including file's generated file when the include was found away from its
// name as written, else under the name as written; under the O option
// inside that folder, keeping the folders of a relative name.
std::string mainGeneratedFileName(const Precompilation& run, const std::string& sourceName);
std::string includeGeneratedFileName(const Precompilation& run, const std::string& name, bool foundAsWritten,
                                     const std::string& includingGenerated);
// A file named after the source (the monitor file, the bind file) that no
// option names: under the O option its own name inside that folder, beside
// the generated file; else the name unchanged, beside the source.
std::string besideMainGeneratedFile(const Precompilation& run, const std::string& name);
// The folder part of a name, through its last "/"; empty when it has none.
std::string folderOf(const std::string& name);

// The files the passes of this run read, as opened, each once; and the
// dependency file that names them as prerequisites of `target`.
void recordDependency(Precompilation& run, const std::string& fileName);
bool writeDependencyFile(const Precompilation& run, const std::string& fileName, const std::string& target);

// True when both names name one existing file, however they are spelled.
bool sameFile(const std::string& first, const std::string& second);
// True while a source pass of the run is reading the file an include of
// `name` would open (the same file, however it is spelled).
bool sourcePassActive(const Precompilation& run, const std::string& name);

std::string formatTimeOfDay(int seconds);
std::string formatToday();
// A date as two-digit month, day and year, in the order and with the
// separator of `localeDateFormat` (a strftime format such as the locale's
// D_FMT); month-day-year joined by "/" when the format does not tell.
std::string formatDate(const std::string& localeDateFormat, const std::tm& date);
// Replaces the local clock that currentTimeOfDay reads (seconds since
// midnight, before normalisation); null restores the real clock.  A hook
// of the process for tests, not state of a precompilation.
using TimeOfDaySource = long (*)();
void setTimeOfDaySource(TimeOfDaySource source);

}  // namespace vantor::driver
