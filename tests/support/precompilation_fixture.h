// The start every precompiler test fixture shares: a fresh precompilation,
// fresh scripted services, the work areas and type table of a start-up and
// a monitor file in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "driver/driver.h"
#include "support/monitor_capture.h"
#include "support/renew.h"
#include "support/scripted_services.h"

class PrecompilationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::reset();
        createCompileAreas(run);
        buildTypeTable(run);
        monitor = std::make_unique<MonitorCapture>(run);
    }
    // A fresh precompilation and services, for each case of a table.
    void restart() {
        monitor.reset();
        renew(run);
        SetUp();
    }

    vantor::driver::Precompilation run;
    std::unique_ptr<MonitorCapture> monitor;
};
