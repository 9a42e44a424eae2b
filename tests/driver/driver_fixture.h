// A fresh temporary folder per test, the precompiler and the scripted
// services reset, and small helpers for files and whole runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void writeFile(const std::string& name, const std::string& content);
    static std::string readFile(const std::string& name);
    static bool exists(const std::string& name);
    // vprepMain with "vprep" and `arguments`.
    static int run(const std::vector<std::string>& arguments);
    // The arguments as an argv for startPrecompilation.
    static bool start(const std::vector<std::string>& arguments);

    // A clock that tests set: currentTimeOfDay returns `clockSeconds`.
    static long clockSeconds;
    static void useFixedClock(long seconds);

private:
    std::string folder_;
    std::string previous_;
};
