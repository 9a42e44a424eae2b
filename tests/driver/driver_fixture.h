// A fresh temporary folder per test, a fresh precompilation and the
// scripted services reset, and small helpers for files and whole runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void writeFile(const std::string& name, const std::string& content);
    static std::string readFile(const std::string& name);
    static bool exists(const std::string& name);
    // vprepMain with "vprep" and `arguments`.
    static int run(const std::vector<std::string>& arguments);
    // The same main flow on `precompilation`.
    int runHere(const std::vector<std::string>& arguments);
    // startPrecompilation of `precompilation` with the arguments as an argv.
    bool start(const std::vector<std::string>& arguments);

    // A clock that tests set: currentTimeOfDay returns `clockSeconds`.
    static long clockSeconds;
    static void useFixedClock(long seconds);

    // The precompilation the tests that call its steps one by one work on.
    Precompilation precompilation;

private:
    std::string folder_;
    std::string previous_;
};
