// The dependency file of the D option: the generated file as a make target
// with the source and every file it includes as prerequisites, and an empty
// rule for each included file, so that make (or CMake's DEPFILE) runs the
// precompilation again when one of them changes, and a deleted include
// breaks no build.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace vantor::driver {

namespace {

// Blanks, "#" and "$" are special to make; a backslash before a blank or
// "#" is read as an escape.
std::string makeEscaped(const std::string& name) {
    std::string text;
    for (std::string::size_type i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '$') {
            text += "$$";
            continue;
        }
        if (c == ' ' || c == '\t' || c == '#') {
            // Backslashes right before it are doubled, so they stay
            // backslashes.
            for (std::string::size_type j = i; j > 0 && name[j - 1] == '\\'; --j) text += '\\';
            text += '\\';
        }
        text += c;
    }
    return text;
}

bool writeAll(int descriptor, const std::string& text) {
    std::string::size_type written = 0;
    while (written < text.size()) {
        ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += std::string::size_type(count);
    }
    return true;
}

}  // namespace

void recordDependency(Precompilation& run, const std::string& fileName) {
    for (const std::string& known : run.dependencies)
        if (known == fileName) return;
    run.dependencies.push_back(fileName);
}

bool writeDependencyFile(const Precompilation& run, const std::string& fileName, const std::string& target) {
    const std::vector<std::string>& dependencies = run.dependencies;
    std::string text = makeEscaped(target) + ":";
    for (const std::string& dependency : dependencies) text += " \\\n  " + makeEscaped(dependency);
    text += "\n";
    for (std::size_t i = 1; i < dependencies.size(); ++i) text += "\n" + makeEscaped(dependencies[i]) + ":\n";

    // Written under a name of its own and renamed, so that a make reading
    // the file never sees half of it.
    std::string temporary = fileName + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return false;
    mode_t mask = umask(0);
    umask(mask);
    bool whole = fchmod(descriptor, 0666 & ~mask) == 0 && writeAll(descriptor, text);
    whole = close(descriptor) == 0 && whole;
    if (!whole || rename(temporary.c_str(), fileName.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace vantor::driver
