// The source pass: copies one source file into its generated file, line by
// line, gathers each embedded statement up to its ";" and hands it to the
// statement compiler, whose generated code follows the statement's echo.
// A pass runs again, nested, for a file an include statement names, so
// everything of one pass lives in its own call.
#include <sys/stat.h>

#include <iostream>
#include <string>
#include <vector>

#include "codegen/codegen.h"
#include "compile/compile.h"
#include "driver/driver.h"
#include "hostvars/hostvars.h"

namespace {

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

// The files the running passes read, outermost first.
std::vector<FileIdentity> activePasses;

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
// emptying it would destroy the source being precompiled.  A stream that
// is not opened drops every write, as the pass expects.
void openGeneratedFile(std::ofstream& out, const std::string& name) {
    FileIdentity identity{};
    if (!(identityOf(name, identity) && isActive(identity))) out.open(name, std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        out.setstate(std::ios::failbit);
        std::cout << " could not open output file " << name << "\n";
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
    return identityOf(findSourceFile(name), identity) && isActive(identity);
}

void forgetActivePasses() { activePasses.clear(); }

void runSourcePass(std::string fileName) {
    std::string inputName = findSourceFile(fileName);
    std::ifstream in;
    if (!isDirectory(inputName)) in.open(inputName, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        std::cout << "could not process file: " << fileName << "\n";
        return;
    }
    ActivePass active(inputName);

    std::string outputName = generatedFileName(fileName);
    // Generated files run to megabytes: a larger buffer than the stream's
    // own means far fewer writes.  It is given before the file opens.
    std::vector<char> outputBuffer(1 << 16);
    std::ofstream out;
    out.rdbuf()->pubsetbuf(outputBuffer.data(), std::streamsize(outputBuffer.size()));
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
    while (std::getline(in, line)) {
        ++lineNumber;
        statementText.assign(line);
        stripComments(statementText, false);

        if (!isSqlLine(statementText)) {
            line += '\n';
            out.write(line.data(), std::streamsize(line.size()));
            if (inDeclareSection()) parseDeclaration(statementText);
            continue;
        }

        int firstLine = lineNumber;
        bool unfinished = false;
        std::string echoText = "//### " + line;
        while (statementText.find(';') == std::string::npos) {
            if (!std::getline(in, line)) {
                unfinished = true;
                break;
            }
            ++lineNumber;
            echoText += "\n//### " + line;
            stripComments(line, true);
            // A line break keeps a continuation line's first word apart from
            // the last word before it; preparation turns it into a blank.
            statementText += "\n" + line;
        }
        echoText += "\n ";
        out << echoText;
        if (unfinished)
            std::cout << "file " << fileName << " ends inside an unfinished statement that begins on line "
                      << firstLine << "\n";
        // An unfinished statement is still compiled as it stands, so the
        // services judge it and no access program can leave it out unseen.
        compileStatement(statementText, out, lineNumber);
    }
    out.close();
}
