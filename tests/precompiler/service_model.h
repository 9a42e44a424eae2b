// A model of how the real services answer each kind of statement, for
// scripting the services double in whole-program tests: task lists,
// sections, host-variable uses, cursors and prepared statements, and the
// WHENEVER state they keep themselves.  Every statement is accepted.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/scripted_services.h"

class ServiceModel {
public:
    scripted::CompileAnswer answer(const scripted::CompileCall& call);

private:
    // The checks that follow a statement's calls; NOT FOUND only where a
    // statement can find no row.
    void addChecks(std::vector<TaskEntry>& tasks, bool canFindNoRow) const;
    uint16_t sectionOf(std::map<std::string, uint16_t>& names, const std::string& name);

    uint16_t lastSection_ = 0;
    std::map<std::string, uint16_t> cursorSections_;
    std::map<std::string, std::vector<TokenEntry>> cursorInputs_;
    std::map<std::string, uint16_t> statementSections_;
    std::string sqlErrorAction_;
    std::string sqlWarningAction_;
    std::string notFoundAction_;
};
