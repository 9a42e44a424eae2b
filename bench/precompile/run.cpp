// The precompile benchmark: vprep on generated programs of 10,000 and
// 100,000 lines against a SQLite database, side by side with the floor,
// the time SQLite itself needs to prepare the same statements on the same
// database.  Prints time, lines per second, the ratio to the floor and
// vprep's peak RSS, and, to show where the time goes, the services' share
// measured in this process: the same statements through the five calls as
// the precompiler hands them over (checking), and the package store at the
// end.  Each figure is the best of a few runs.
//   bench_precompile [runs]
//   bench_precompile --write LINES FILE.sqc FILE.sql [functions]   (the
//     program and its schema only, for run-beside-ecpg; "functions" writes
//     the second program, generate.h)
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/precompile/generate.h"
#include "interface/services.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One vprep run's figures. main also uses it as an accumulator, where the least time and the
// highest peak may come from different runs.
struct Run {
    double seconds = 0;
    long peakKilobytes = 0;
    bool created = false;
};

// sqlite3_open makes the file when it is absent, and one sqlite3_exec runs all the CREATE TABLE
// statements. They have no IF NOT EXISTS, so the path must not hold these tables already.
bool makeDatabase(const fs::path& path, const std::string& schema) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

Run runVprep(const fs::path& folder) {
    Run run;
    auto started = Clock::now();
    // The child inherits a copy of stdout's buffer, and its freopen would write that copy out, so
    // table rows still pending here would appear twice.
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        // The source is named by a relative path, hence the change of folder. Failures leave
        // through _exit, which skips the parent's exit handlers and buffered output copied by
        // fork; 127 then makes created false.
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("VANTOR_DB_PATH", folder.c_str(), 1);
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execl(VANTOR_VPREP, "vprep", "bench.sqc", "BENCH", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would give the highest peak
    // of the children waited for so far.
    wait4(child, &status, 0, &usage);
    // The time covers fork, exec and the child's exit, but not the reading of its monitor file
    // below.
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    run.peakKilobytes = usage.ru_maxrss;
    std::ifstream monitor(folder / "bench.pre");
    std::stringstream text;
    text << monitor.rdbuf();
    // A run counts only if the exit status and the monitor text agree. A monitor file that can't
    // be opened leaves the text empty, which gives false.
    run.created = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                  text.str().find("access program created") != std::string::npos &&
                  text.str().find("Precompiler Error") == std::string::npos;
    return run;
}

// Compiles each statement without stepping it, so no table row is read or changed and a read-only
// connection is enough. A statement that fails is reported and the timing goes on.
double prepareFloor(const fs::path& database, const std::vector<std::string>& statements) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The schema is read once before the clock starts, as the services'
    // first statement also pays for it.
    sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    auto started = Clock::now();
    for (const std::string& sql : statements) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "floor statement fails: %s: %s\n", sql.c_str(), sqlite3_errmsg(db));
        sqlite3_finalize(statement);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    sqlite3_close(db);
    return seconds;
}

struct ServicesRun {
    double checking = 0;
    double storing = 0;
};

// The five calls as vprep makes them: names declared, each statement with
// its names blanked and one TokenArray entry per ':'.
ServicesRun runServices(const fs::path& folder, const vantor::bench::GeneratedProgram& program) {
    ServicesRun run;
    setenv("VANTOR_DB_PATH", folder.c_str(), 1);
    struct sqlca ca {};
    unsigned char programId[40];
    OptionArray* options = makeServiceArray<OptionArray>(10);
    const OptionEntry defaults[] = {{1, 0}, {2, 1}, {3, 1}};
    // The entry count grows with each copy and ends at 3, within the 10 allocated.
    for (const OptionEntry& entry : defaults) options->entries()[options->used++] = entry;
    // The lengths are those of the literals in the call, 9 for bench.sqc and 5 for BENCH, and must
    // change with them.
    uint16_t nameLength = 9, aliasLength = 5, bindLength = 0;
    sqlainit(&nameLength, "bench.sqc", &aliasLength, "BENCH", nullptr, nullptr, &bindLength, "", options, programId,
             nullptr, &ca);
    freeServiceArray(options);
    std::vector<std::string> names;
    for (const auto& variable : program.variables) {
        uint16_t length = uint16_t(variable.name.size()), type = variable.sqlType, size = variable.length, location = 0;
        // Ids are positions in the declare section counted from 1. With five variables to a group,
        // id3 follows fifteen others and gets 16, and qty3 gets 18.
        int32_t id = int32_t(names.size() + 1);
        sqlaahvr(&length, variable.name.data(), &type, &size, &id, &location, nullptr, &ca);
        names.push_back(variable.name);
    }
    TaskArray* tasks = makeServiceArray<TaskArray>(500);
    TokenArray* tokens = makeServiceArray<TokenArray>(300);
    std::vector<std::string> texts;
    std::vector<std::vector<TokenEntry>> entries;
    // Texts and tokens are worked out before the clock starts, so neither this scan nor the linear
    // name search counts as checking time.
    for (const std::string& statement : program.statements) {
        std::string text = statement;
        std::vector<TokenEntry> found;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != ':') continue;
            // A name ends at one of these characters or at the end of the text. Newline is not
            // among them, which suits the single-line statements of generateProgram; those of
            // generateFunctionsProgram span lines.
            std::size_t end = text.find_first_of(":,()= ", i + 1);
            if (end == std::string::npos) end = text.size();
            std::string name = text.substr(i + 1, end - i - 1);
            uint32_t id = uint32_t(std::find(names.begin(), names.end(), name) - names.begin() + 1);
            // Blanking keeps the text's length, so later offsets still hold. In "DELETE FROM t3
            // WHERE id = :id3 AND qty < :qty3" the colons stay at positions 27 and 42, counted
            // from 1, giving the entries {16, 27} and {18, 42}.
            for (std::size_t k = i + 1; k < end; ++k) text[k] = ' ';
            found.push_back({id, uint32_t(i + 1)});
        }
        texts.push_back(text);
        entries.push_back(found);
    }
    unsigned char area = 0x80;
    uint16_t section = 0, type = 0;
    auto started = Clock::now();
    for (std::size_t s = 0; s < texts.size(); ++s) {
        // One token array serves every statement. Setting used each time hides entries left by a
        // longer one; a statement here has at most five, far below the 300 allocated.
        std::copy(entries[s].begin(), entries[s].end(), tokens->entries());
        tokens->used = uint32_t(entries[s].size());
        uint16_t length = uint16_t(texts[s].size());
        // The line passed is the statement's index, not its line in the source.
        uint32_t line = uint32_t(s);
        sqlacmpl(&length, texts[s].data(), &line, tasks, tokens, &section, &type, &area, &area, &area, nullptr, &ca);
        if (ca.sqlcode < 0) std::fprintf(stderr, "refused: %s\n", texts[s].c_str());
    }
    // This one reading ends the checking time and starts the storing time, so nothing falls
    // between them.
    auto checked = Clock::now();
    uint16_t save = 1;
    sqlafini(&save, nullptr, &ca);
    run.checking = std::chrono::duration<double>(checked - started).count();
    run.storing = std::chrono::duration<double>(Clock::now() - checked).count();
    freeServiceArray(tasks);
    freeServiceArray(tokens);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 5 || (argc == 6 && std::string(argv[5]) == "functions")) && std::string(argv[1]) == "--write") {
        vantor::bench::GeneratedProgram program = argc == 6
                                                      ? vantor::bench::generateFunctionsProgram(std::atoi(argv[2]))
                                                      : vantor::bench::generateProgram(std::atoi(argv[2]));
        std::ofstream source(argv[3]), schema(argv[4]);
        source << program.source;
        schema << program.schema;
        return source && schema ? 0 : 1;
    }
    // At least one run is needed, or the best times would stay 0 and the ratios divide by zero. An
    // argument that is not a number gives atoi's 0 and so one run.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    fs::path root = fs::temp_directory_path() / ("vantor-bench-precompile-" + std::to_string(getpid()));
    std::printf("%8s %10s %9s %10s %9s %7s %10s | %10s %7s %9s\n", "lines", "statements", "vprep s", "lines/s",
                "floor s", "ratio", "peak RSS", "checking s", "ratio", "storing s");
    // A failed run does not stop the benchmark: the table is still printed and the exit status
    // tells at the end.
    bool allCreated = true;
    for (int lines : {10000, 100000}) {
        fs::path folder = root / std::to_string(lines);
        fs::create_directories(folder);
        // At 10,000 lines the head takes 305, which leaves room for 969 ten-line units and 582
        // statements for the floor.
        vantor::bench::GeneratedProgram program = vantor::bench::generateProgram(lines);
        // The temporary stream closes at the end of this statement, so the source is on disk
        // before vprep opens it.
        std::ofstream(folder / "bench.sqc") << program.source;
        if (!makeDatabase(folder / "bench.db", program.schema)) {
            std::fprintf(stderr, "cannot make the benchmark database in %s\n", folder.c_str());
            return 1;
        }
        Run best;
        ServicesRun services;
        double floor = 0;
        for (int i = 0; i < runs; ++i) {
            Run run = runVprep(folder);
            allCreated = allCreated && run.created;
            // The first run seeds the minimum, since the initial 0 would beat any real time.
            if (i == 0 || run.seconds < best.seconds) best.seconds = run.seconds;
            best.peakKilobytes = std::max(best.peakKilobytes, run.peakKilobytes);
            double f = prepareFloor(folder / "bench.db", program.floorSql);
            if (i == 0 || f < floor) floor = f;
            ServicesRun inProcess = runServices(folder, program);
            if (i == 0 || inProcess.checking < services.checking) services.checking = inProcess.checking;
            if (i == 0 || inProcess.storing < services.storing) services.storing = inProcess.storing;
        }
        // Both ratios divide by the same floor: 0.6 s against a floor of 0.4 s prints 1.50.
        std::printf("%8d %10zu %9.3f %10.0f %9.3f %7.2f %7.1f MB | %10.3f %7.2f %9.3f\n", program.lines,
                    program.statements.size(), best.seconds, program.lines / best.seconds, floor,
                    best.seconds / floor, best.peakKilobytes / 1024.0, services.checking, services.checking / floor,
                    services.storing);
    }
    // With an error_code, remove_all reports a failed cleanup instead of throwing, so the results
    // still decide the exit status.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (!allCreated) {
        std::fprintf(stderr, "vprep did not create the access program of every run\n");
        return 1;
    }
    return 0;
}
