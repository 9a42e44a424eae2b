// For tests that check what goes into the monitor file: opens a
// precompilation's monitor stream on a file in a fresh temporary directory
// and reads back what was written.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "compile/compile.h"

class MonitorCapture {
public:
    explicit MonitorCapture(vantor::compile::StatementCompilation& run) : monitorFile(run.monitorFile()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
        if (monitorFile.is_open()) monitorFile.close();
        monitorFile.clear();
        monitorFile.open(path());
    }
    ~MonitorCapture() {
        monitorFile.close();
        monitorFile.clear();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path path() const { return directory_ / "monitor.pre"; }

    // Everything written to the monitor file so far.
    std::string text() const {
        std::ifstream in(writtenName(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // The bytes written so far, without reading them back.
    std::uintmax_t size() const {
        std::error_code ignored;
        std::uintmax_t bytes = std::filesystem::file_size(writtenName(), ignored);
        return bytes == std::uintmax_t(-1) ? 0 : bytes;
    }

private:
    // The file written to, flushed: until it is placed, the monitor file is
    // written under a temporary name.
    std::string writtenName() const {
        monitorFile.flush();
        return monitorFile.temporaryName().empty() ? path().string() : monitorFile.temporaryName();
    }

    vantor::compile::OutputFile& monitorFile;
    std::filesystem::path directory_;
};
