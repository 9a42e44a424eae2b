// Names derived from a source file's name (its base name, its generated
// file) and the lookup of a source file whose letter case differs from the
// name given.  A name's directory part is always kept as typed: only the
// file's own name, after the last "/", is looked at or changed.
#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "driver/driver.h"
#include "interface/letter_case.h"

namespace vantor::driver {

namespace {

std::string::size_type ownNameStart(const std::string& name) {
    std::string::size_type slash = name.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::string::size_type at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

}  // namespace

std::string baseNameOf(const std::string& sourceName) {
    std::string::size_type dot = sourceName.find('.', ownNameStart(sourceName));
    if (dot == std::string::npos) return sourceName;
    std::string base = sourceName;
    base.erase(dot, 4);
    return base;
}

std::string generatedFileName(const std::string& sourceName) {
    std::string::size_type start = ownNameStart(sourceName);
    std::string ownName = sourceName.substr(start);
    for (char& c : ownName) c = asciiUpper(c);
    replaceAll(ownName, ".SQH", ".HPP");
    replaceAll(ownName, ".SQC", ".CPP");
    return sourceName.substr(0, start) + ownName;
}

std::string findSourceFile(const std::string& name) {
    struct stat status {};
    if (name.empty() || stat(name.c_str(), &status) == 0) return name;

    std::string::size_type start = ownNameStart(name);
    std::string folder = name.substr(0, start);
    std::string ownName = name.substr(start);
    if (ownName.empty()) return name;

    std::unique_ptr<DIR, DirectoryCloser> directory(opendir(folder.empty() ? "." : folder.c_str()));
    if (!directory) return name;
    std::string match;
    int matches = 0;
    while (dirent* entry = readdir(directory.get())) {
        if (sameLetters(entry->d_name, ownName)) {
            match = entry->d_name;
            ++matches;
        }
    }
    return matches == 1 ? folder + match : name;
}

bool sameFile(const std::string& first, const std::string& second) {
    struct stat one {}, other {};
    return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

}  // namespace vantor::driver
