// The driver: entry point, command line and options, the start and end of
// the precompilation, the monitor file, the source pass and comment
// stripping.
#pragma once

#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "driver/output_file.h"

// The monitor file of the run; written by every subsystem.
extern OutputFile monitorFile;
// Time of day at program start, seconds since midnight.
extern int startTime;
// Block comments left open by the lines stripped so far; never reset
// between lines or files.
extern int blockCommentDepth;

// What the options that only vprep reads ask of the source passes: set by
// startPrecompilation, read by every pass, cleared by
// resetPrecompilerState.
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
};
extern PassSettings passSettings;

// What the run met that decides its exit status and whether the services
// may store what it built.  Cleared by startPrecompilation and
// resetPrecompilerState.
struct RunStatus {
    // The source or an included file could not be processed.
    bool inputFailed = false;
    // A generated file could not be opened or was not written whole.
    bool outputFailed = false;
    // The monitor file could not be opened or was not written whole.
    bool monitorFailed = false;
    // Any other file of the run (the dependency file) not written, or an
    // output not put in place.
    bool otherFailed = false;
    // An option vprep does not know.
    bool badOption = false;
    int rejectedStatements = 0;
    // A B option asked for a bind file.
    bool bindFileRequested = false;
    // What sqlafini reported (sqlca bytes 126 and 127).
    bool accessProgramCreated = false;
    bool bindFileCreated = false;
};
extern RunStatus runStatus;
// The save flag for sqlafini: 1 only when every file was read and written
// whole so far.
uint16_t saveFlagOfRun();
// 0 when every statement compiled, the access program (and a requested bind
// file) was created and every file was read and written whole; else 1.
int exitStatusOfRun();

// The main flow; returns the exit status.
int vprepMain(int argc, char** argv);
// Writes the usage for --help or -h, the version for --version, when an
// argument asks for either; true when one did (the run ends there).
bool answerHelpOrVersion(int argc, char** argv);

bool startPrecompilation(const std::string& sourceName, int argc, char** argv);
void addOption(uint32_t type, uint32_t value);
void writeBanner(const std::string& sourceName);
void endPrecompilation();

void runSourcePass(std::string fileName);
bool isSqlLine(const std::string& text);
void writeProgressLine(const std::string& text);
void stripComments(std::string& text, bool sqlMode);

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
std::string findIncludeFile(const std::string& name, const std::string& includingFile);
// The generated file of the source: generatedFileName, or under the O
// option the source's own generated name inside that folder.
std::string mainGeneratedFileName(const std::string& sourceName);
// The generated file of an include: under its name as written when it was
// found so, else beside the including file's generated file.  Under the O
// option the folder stands where the current folder stands without it; a
// name that would lead out of it keeps only its own name, and the folders
// a relative name needs below it are made.
std::string includeGeneratedFileName(const std::string& name, bool foundAsWritten,
                                     const std::string& includingGenerated);
// The folder part of a name, through its last "/"; empty when it has none.
std::string folderOf(const std::string& name);

// The files the passes of this run read, as opened, each once; and the
// dependency file that names them as prerequisites of `target`.
void recordDependency(const std::string& fileName);
void forgetDependencies();
bool writeDependencyFile(const std::string& fileName, const std::string& target);

// True when both names name one existing file, however they are spelled.
bool sameFile(const std::string& first, const std::string& second);
// True while a source pass is reading the file `name` names (the same file,
// however it is spelled).
bool sourcePassActive(const std::string& name);
// Forgets the passes sourcePassActive knows of, for a new precompilation.
void forgetActivePasses();

// Time of day as seconds since midnight, brought into 0..86399.
int normalizeTimeOfDay(long seconds);
int currentTimeOfDay();
std::string formatTimeOfDay(int seconds);
std::string formatToday();
// A date as two-digit month, day and year, in the order and with the
// separator of `localeDateFormat` (a strftime format such as the locale's
// D_FMT); month-day-year joined by "/" when the format does not tell.
std::string formatDate(const std::string& localeDateFormat, const std::tm& date);
// Replaces the local clock that currentTimeOfDay reads (seconds since
// midnight, before normalisation); null restores the real clock.
using TimeOfDaySource = long (*)();
void setTimeOfDaySource(TimeOfDaySource source);

// Sets blockCommentDepth back to 0, closes the monitor file, forgets the
// active passes and restores the real clock, then resets every other
// subsystem, for callers that run several precompilations in one process.
void resetPrecompilerState();
