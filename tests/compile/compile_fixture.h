// Common set-up for the statement-compilation tests: a fresh precompilation,
// fresh scripted services, the work areas and type table of a start-up, and
// a monitor file in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "support/declared_variable.h"
#include "support/precompilation_fixture.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

class CompileTest : public PrecompilationFixture {
protected:
    // Compiles one statement and returns what it wrote for the generated file.
    std::string compile(std::string text, int line = 1) {
        std::ostringstream out;
        writeStatementCode(run, compileStatement(run, text, out, line), out);
        return out.str();
    }
    static const scripted::CompileCall& lastCompile() { return scripted::record().compiles.back(); }

};
