// Common set-up for the statement-compilation tests: a clean precompiler,
// fresh scripted services, the work areas and type table of a start-up, and
// a monitor file in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "codegen/codegen.h"
#include "compile/compile.h"
#include "driver/driver.h"
#include "hostvars/hostvars.h"
#include "support/declared_variable.h"
#include "support/monitor_capture.h"
#include "support/scripted_services.h"

class CompileTest : public ::testing::Test {
protected:
    void SetUp() override {
        monitor.reset();  // its end closes the monitor file
        resetPrecompilerState();
        scripted::reset();
        createCompileAreas();
        buildTypeTable();
        monitor = std::make_unique<MonitorCapture>();
    }

    // Compiles one statement and returns what it wrote for the generated file.
    static std::string compile(std::string text, int line = 1) {
        std::ostringstream out;
        compileStatement(text, out, line);
        return out.str();
    }
    static const scripted::CompileCall& lastCompile() { return scripted::record().compiles.back(); }

    std::unique_ptr<MonitorCapture> monitor;
};
