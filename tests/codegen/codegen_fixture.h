// Common set-up for the code-generation tests: a fresh precompilation,
// fresh scripted services, the work areas and type table of a start-up and
// a monitor file in a temporary directory; and ways to compile one
// statement against an answer scripted for it and to walk a task list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/declared_variable.h"
#include "support/precompilation_fixture.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

class CodegenTest : public PrecompilationFixture {
protected:
    // The services' answer: tasks, the new `use` of each token entry, the
    // section and the statement type.
    static scripted::CompileAnswer answer(std::vector<TaskEntry> tasks, std::vector<uint32_t> uses = {},
                                          uint16_t section = 0, uint16_t statementType = 0) {
        scripted::CompileAnswer a;
        a.tasks = std::move(tasks);
        a.uses = std::move(uses);
        a.sectionNumber = section;
        a.statementType = statementType;
        return a;
    }

    // Compiles one statement that the services answer with `a` and returns
    // what was written for it into the generated file.
    std::string generate(std::string statement, const scripted::CompileAnswer& a) {
        scripted::script().answers.push_back(a);
        std::ostringstream out;
        writeStatementCode(run, compileStatement(run, statement, out, 1), out);
        return out.str();
    }

    // The text written by a walk over `tasks` with nothing else around it.
    std::string walk(const std::vector<TaskEntry>& tasks, const std::string& text = " ", uint16_t section = 0,
                     uint16_t statementType = 0) {
        std::unique_ptr<TaskArray, void (*)(TaskArray*)> taskList(makeServiceArray<TaskArray>(taskArrayEntries),
                                                                 freeServiceArray<TaskArray>);
        std::unique_ptr<TokenArray, void (*)(TokenArray*)> tokenList(
            makeServiceArray<TokenArray>(tokenArrayEntries), freeServiceArray<TokenArray>);
        for (const TaskEntry& task : tasks) taskList->entries()[taskList->used++] = task;
        std::ostringstream out;
        writeStatementCode(run, StatementWalk(*taskList, *tokenList, section, text, statementType), out);
        return out.str();
    }

};

// The lines every statement writes around its call.
inline const std::string startLine = "     sqlastrt(&sqla_program_id,NULL,&sqlca); \n";
inline const std::string stopLine = "     sqlastop(NULL); \n";
