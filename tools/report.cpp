// vbind's report: see report.h.
#include "tools/report.h"

#include <algorithm>

namespace vantor::tools {

namespace {

// Turns the results of binding and checking into text on a stream the caller supplies. Both report
// functions send each failing statement through writeProblem, which prints it on two lines, and
// finish with a summary. Nothing here runs a check or chooses an exit status; the figures come
// from the package and results handed in.
std::string counted(std::size_t count, const std::string& noun) {
    // Plurals are made by adding "s" alone, so the noun must be a regular one: 1 gives "1
    // section", 0 gives "0 sections".
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Statements keep the line ends of their source; the report keeps each
// problem on its two lines.
std::string oneLine(std::string text) {
    // Each character is replaced one for one, so a CR LF pair becomes two spaces. The text is a
    // copy, and the caller's statement keeps its line ends.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return text;
}

}  // namespace

void writeProblem(std::ostream& out, const std::string& program, const SectionProblem& problem) {
    out << program << " section " << problem.section << ", line " << problem.sourceLine << ": "
        << problem.failure.sqlcode << " " << problem.failure.sqlstate << " " << oneLine(problem.failure.message) << "\n"
        << "    " << oneLine(problem.statement) << "\n";
}

void writeBindReport(std::ostream& out, const db::Package& package, const std::string& alias,
                     const BindResult& result) {
    for (const SectionProblem& problem : result.rejected) writeProblem(out, package.programName, problem);
    const std::size_t sections = package.sections.size();
    if (result.stored) {
        out << "vbind: package " << package.programName << (result.replaced ? " replaced in " : " created in ")
            << alias << " (" << counted(sections, "section") << ")\n";
    } else {
        // The total is the package's section count: 2 rejected out of 5 sections prints "2 of 5
        // statements rejected".
        out << "vbind: package " << package.programName << " not created: " << result.rejected.size() << " of "
            << counted(sections, "statement") << " rejected by " << alias << "; the database is unchanged\n";
    }
}

void writeCheckReport(std::ostream& out, const std::string& alias, const std::vector<PackageCheck>& checks) {
    // Counts packages, not sections: a package with three failing sections adds one.
    std::size_t failing = 0;
    for (const PackageCheck& check : checks) {
        // Tested before the problems list, because a missing package with no problems listed would
        // otherwise be printed as passing.
        if (check.missing) {
            out << check.program << ": no package in " << alias << "\n";
        } else if (check.problems.empty()) {
            out << check.program << ": passes (" << counted(check.sections, "section") << ")\n";
        } else {
            for (const SectionProblem& problem : check.problems) writeProblem(out, check.program, problem);
            out << check.program << ": " << check.problems.size() << " of " << counted(check.sections, "section")
                << " fail\n";
        }
        // The same passes() decides the exit status in check in vbind_run.cpp, so the summary and
        // the status agree.
        if (!check.passes()) ++failing;
    }
    // The empty case comes first: failing is 0 there too, and the next branch would print "all 0
    // packages pass".
    if (checks.empty())
        out << "vbind: " << alias << " holds no packages\n";
    else if (failing == 0)
        out << "vbind: " << (checks.size() == 1 ? "the package passes" : "all " + counted(checks.size(), "package") + " pass")
            << " against " << alias << "\n";
    else if (checks.size() == 1)
        out << "vbind: the package fails against " << alias << "\n";
    else
        out << "vbind: " << failing << " of " << counted(checks.size(), "package") << " fail against " << alias << "\n";
}

}  // namespace vantor::tools
