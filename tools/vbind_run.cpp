// The vbind program: see vbind_run.h.
#include "tools/vbind_run.h"

#include <filesystem>

#include "db/bind_file.h"
#include "db/db.h"
#include "tools/bind_package.h"
#include "tools/check_packages.h"
#include "tools/command_line.h"
#include "tools/letter_case.h"
#include "tools/report.h"

namespace vantor::tools {

namespace {

// Turns the command line into either binding one package or re-checking stored ones, and the
// outcome into an exit status. runVbind parses the arguments and hands the command to bind or
// check, which open the database through its alias. Reports go to the output stream, while
// whatever stops a run passes through trouble to the error stream and ends with status 2. Status 1
// means that the run finished but some statement or package did not pass.
int trouble(std::ostream& err, const std::string& message) {
    err << "vbind: " << message << "\n";
    return exitStatus::trouble;
}

// A bind file that is not there may stand beside under another letter case:
// vprep /B names it as the source was typed (admin.bnd), /B=name and the
// CMake step upper-case the name (ADMIN.BND).
std::string otherCaseHint(const std::string& path) {
    std::error_code failed;
    // The error_code overload does not throw, so a path that cannot be examined counts as absent
    // and the search goes on. A file that exists but cannot be used gets no hint.
    if (std::filesystem::exists(path, failed)) return "";
    std::vector<std::string> names = namesInOtherCase(path);
    if (names.empty()) return "";
    std::string hint = "; file names tell letter case apart, and there is ";
    // Two matches, ADMIN.BND and Admin.bnd, end the hint with "there is ADMIN.BND and Admin.bnd".
    for (std::size_t i = 0; i < names.size(); ++i) hint += (i == 0 ? "" : " and ") + names[i];
    return hint;
}

int bind(const BindCommand& command, std::ostream& out, std::ostream& err) {
    // The file first: a bad bind file never opens the database.
    auto package = db::readBindFile(command.bindFile);
    if (!package) return trouble(err, package.error().message + otherCaseHint(command.bindFile));
    if (std::string defect = packageDefect(*package); !defect.empty())
        return trouble(err, command.bindFile + ": " + defect);
    auto connection = db::open(db::resolveAlias(command.alias));
    if (!connection) return trouble(err, connection.error().message);

    auto result = bindPackage(**connection, *package, BindOverrides{command.isolation, command.blocking});
    // An error here means that the binding itself could not be carried out, status 2. A result
    // whose stored flag is false still gets its report below and ends with status 1.
    if (!result)
        return trouble(err, "package " + package->programName + " not created in " + command.alias + ": " +
                                result.error().message);
    writeBindReport(out, *package, command.alias, *result);
    return result->stored ? exitStatus::passed : exitStatus::statementsFailed;
}

int check(const BindCommand& command, std::ostream& out, std::ostream& err) {
    auto connection = db::open(db::resolveAlias(command.alias));
    if (!connection) return trouble(err, connection.error().message);
    auto checks = checkStoredPackages(**connection, command.programs);
    if (!checks) return trouble(err, "cannot check the packages of " + command.alias + ": " + checks.error().message);
    writeCheckReport(out, command.alias, *checks);
    // The report is already written in full, so the first package that does not pass settles the
    // status. An empty list passes.
    for (const PackageCheck& one : *checks)
        if (!one.passes()) return exitStatus::statementsFailed;
    return exitStatus::passed;
}

}  // namespace

int runVbind(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    ParsedCommand parsed = parseBindCommand(arguments);
    if (!parsed.command) {
        err << "vbind: " << parsed.error << "\n" << bindUsage;
        return exitStatus::trouble;
    }
    const BindCommand& command = *parsed.command;
    if (command.mode == BindMode::Help) {
        out << bindUsage;
        return exitStatus::passed;
    }
    return command.mode == BindMode::Check ? check(command, out, err) : bind(command, out, err);
}

}  // namespace vantor::tools
