// Where an included file is found (its name as written, the folder of the
// file that includes it, the P folders) and where the generated files of
// the source and of its includes are written (beside the names, or inside
// the O folder), with the monitor and bind files named after the source.
#include <sys/stat.h>

#include <string>

#include "driver/driver.h"

namespace vantor::driver {

namespace {

bool isRegularFile(const std::string& name) {
    struct stat status {};
    return stat(name.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// A folder and a name joined with one "/" between them.
std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ownNameOf(const std::string& name) { return name.substr(folderOf(name).size()); }

// A relative name that stays below the folder it is joined to.
bool staysInside(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type slash = name.find('/', start);
        if (name.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0)
            return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// The folders of a relative name inside the O folder are made as needed,
// so that an include such as 'sub/defs.sqh' gets its sub/DEFS.HPP there.
void makeFoldersFor(const std::string& name, std::string::size_type from) {
    for (std::string::size_type slash = name.find('/', from); slash != std::string::npos;
         slash = name.find('/', slash + 1))
        if (slash > 0) mkdir(name.substr(0, slash).c_str(), 0777);
}

}  // namespace

std::string folderOf(const std::string& name) {
    std::string::size_type slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string findIncludeFile(const Precompilation& run, const std::string& name, const std::string& includingFile) {
    std::string asWritten = findSourceFile(name);
    if (name.empty() || isRegularFile(asWritten)) return asWritten;
    // An absolute name is looked for only as written.
    if (name[0] == '/') return asWritten;
    std::string besideIncluding = folderOf(includingFile);
    if (!besideIncluding.empty()) {
        std::string found = findSourceFile(joined(besideIncluding, name));
        if (isRegularFile(found)) return found;
    }
    for (const std::string& folder : run.passSettings.includeFolders) {
        if (folder.empty()) continue;
        std::string found = findSourceFile(joined(folder, name));
        if (isRegularFile(found)) return found;
    }
    return asWritten;
}

std::string mainGeneratedFileName(const Precompilation& run, const std::string& sourceName) {
    const std::string& outputFolder = run.passSettings.outputFolder;
    if (outputFolder.empty()) return generatedFileName(sourceName);
    return joined(outputFolder, generatedFileName(ownNameOf(sourceName)));
}

std::string besideMainGeneratedFile(const Precompilation& run, const std::string& name) {
    const std::string& outputFolder = run.passSettings.outputFolder;
    return outputFolder.empty() ? name : joined(outputFolder, ownNameOf(name));
}

std::string includeGeneratedFileName(const Precompilation& run, const std::string& name, bool foundAsWritten,
                                     const std::string& includingGenerated) {
    const std::string& outputFolder = run.passSettings.outputFolder;
    if (name.empty()) return generatedFileName(name);
    if (outputFolder.empty()) {
        if (foundAsWritten || name[0] == '/') return generatedFileName(name);
        return joined(folderOf(includingGenerated), generatedFileName(name));
    }
    // Inside the O folder, which stands where the current folder stands
    // without it; a name that would lead out of it keeps only its own name.
    std::string base = foundAsWritten ? outputFolder : folderOf(includingGenerated);
    if (!staysInside(name)) return joined(base, generatedFileName(ownNameOf(name)));
    std::string generated = joined(base, generatedFileName(name));
    makeFoldersFor(generated, base.size());
    return generated;
}

}  // namespace vantor::driver
