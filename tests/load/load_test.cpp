// The load test: several programs write one database at once with
// read-then-write transactions while vprep precompiles, again and again, a
// program whose DDL makes a table of its own against the same database.
// Every committed row must be there and no statement may fail.  It prints
// the throughput beside that of a single writer.  On SQLite with 8 writers
// in a fresh file; on PostgreSQL (when VANTOR_TEST_PG_URI names a server)
// with 16 writers at the default isolation level, in a database of its own.
//
//   load_test --vprep PATH --vbind PATH --vschema PATH --writer PROGRAM --bind FILE --ddl FILE --schema FILE
//             [--rows N] [--sqlite-writers N] [--pg-writers N] [--journal wal|rollback]
//
// Exit status 0 when everything held, 1 when anything failed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "tests/support/pg_database.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Settings {
    std::string vprep, vbind, vschema, writer, bind, ddl, schema;
    int rows = 300;
    int sqliteWriters = 8;
    int pgWriters = 16;
    bool wal = true;  // the SQLite database made with vschema --wal
};

// Runs a program in `folder` with the environment changed as given (an
// empty value unsets); its output goes to `log`.  Returns the exit status,
// or -1 when it could not run or died of a signal.  Several threads run
// programs at once, so everything that allocates or takes a lock (the
// environment, the argument list, the log's opening) is done before the
// fork: the child of a multithreaded process may only make async-signal-safe
// calls, or it can wait forever on a lock another thread held at the fork.
int run(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
        const fs::path& folder, const fs::path& log) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (environment.count(name) == 0) variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        if (!value.empty()) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (output < 0) return -1;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(output);
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string contents(const fs::path& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One backend's run; false when anything failed (said on standard error).
bool loadRun(const Settings& settings, const std::string& backend, int writers,
             const std::map<std::string, std::string>& environment, const fs::path& folder,
             const std::vector<std::string>& createOptions) {
    const fs::path log = folder / "load.log";
    bool ok = true;
    auto must = [&](const std::vector<std::string>& arguments, const char* what) {
        const int status = run(arguments, environment, folder, log);
        if (status != 0) {
            std::fprintf(stderr, "%s: %s failed (status %d):\n%s", backend.c_str(), what, status,
                         contents(log).c_str());
            ok = false;
        }
        return status == 0;
    };
    std::vector<std::string> create = {settings.vschema, "--create"};
    create.insert(create.end(), createOptions.begin(), createOptions.end());
    create.insert(create.end(), {settings.schema, "LOAD"});
    if (!must(create, "vschema --create") ||
        !must({settings.vbind, settings.bind, "LOAD"}, "vbind"))
        return false;
    const std::string rows = std::to_string(settings.rows);

    // A single writer first, for the baseline (its rows are not checked).
    const Clock::time_point singleStart = Clock::now();
    if (!must({settings.writer, "write", "1000", rows}, "the single writer")) return false;
    const double single = seconds(Clock::now() - singleStart);

    // The writers, and vprep beside them until they are done.
    std::vector<int> status(size_t(writers), -1);
    std::atomic<bool> writing{true};
    std::atomic<int> precompilations{0}, failedPrecompilations{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            status[size_t(w)] = run({settings.writer, "write", std::to_string(w + 1), rows}, environment, folder,
                                    folder / ("writer" + std::to_string(w + 1) + ".log"));
        });
    std::thread precompiling([&] {
        // vprep writes beside its source: the source is copied into the
        // work folder first.
        fs::create_directories(folder / "vprep");
        std::error_code copied;
        fs::copy_file(settings.ddl, folder / "vprep" / "ddl.sqc", fs::copy_options::overwrite_existing, copied);
        do {
            const int vprep = run({settings.vprep, "ddl.sqc", "LOAD"}, environment, folder / "vprep",
                                  folder / "vprep.log");
            ++precompilations;
            if (vprep != 0) ++failedPrecompilations;
        } while (writing);
    });
    for (std::thread& thread : threads) thread.join();
    const double elapsed = seconds(Clock::now() - start);
    writing = false;
    precompiling.join();

    int failedStatements = 0;
    for (int w = 0; w < writers; ++w) {
        if (status[size_t(w)] == 0) continue;
        failedStatements += status[size_t(w)] < 0 ? 1 : status[size_t(w)];
        std::fprintf(stderr, "%s: writer %d failed (status %d):\n%s", backend.c_str(), w + 1, status[size_t(w)],
                     contents(folder / ("writer" + std::to_string(w + 1) + ".log")).c_str());
    }
    if (failedPrecompilations > 0)
        std::fprintf(stderr, "%s: %d of %d precompilations failed:\n%s", backend.c_str(), int(failedPrecompilations),
                     int(precompilations), contents(folder / "vprep.log").c_str());
    const bool checked =
        must({settings.writer, "check", std::to_string(writers), rows}, "the check of every committed row");
    const double total = double(writers) * settings.rows;
    std::printf("%s: 1 writer: %.0f transactions/s; %d writers: %.0f transactions/s together (%.2fx) beside %d "
                "precompilations; %d failed statements, %d failed precompilations, %s\n",
                backend.c_str(), settings.rows / single, writers, total / elapsed,
                (total / elapsed) / (settings.rows / single), int(precompilations), failedStatements,
                int(failedPrecompilations), checked ? "every committed row there" : "ROWS LOST");
    return ok && failedStatements == 0 && failedPrecompilations == 0 && checked;
}

bool parse(int argc, char** argv, Settings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--vprep") settings.vprep = value;
        else if (name == "--vbind") settings.vbind = value;
        else if (name == "--vschema") settings.vschema = value;
        else if (name == "--writer") settings.writer = value;
        else if (name == "--bind") settings.bind = value;
        else if (name == "--ddl") settings.ddl = value;
        else if (name == "--schema") settings.schema = value;
        else if (name == "--rows") settings.rows = std::atoi(value.c_str());
        else if (name == "--sqlite-writers") settings.sqliteWriters = std::atoi(value.c_str());
        else if (name == "--pg-writers") settings.pgWriters = std::atoi(value.c_str());
        else if (name == "--journal") settings.wal = value == "wal";
        else return false;
    }
    return (argc % 2) == 1 && !settings.vprep.empty() && !settings.vbind.empty() && !settings.vschema.empty() && !settings.writer.empty() && !settings.bind.empty() &&
           !settings.ddl.empty() && !settings.schema.empty() && settings.rows > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parse(argc, argv, settings)) {
        std::fprintf(stderr, "usage: load_test --vprep PATH --vbind PATH --vschema PATH --writer PROGRAM --bind FILE --ddl FILE --schema FILE "
                             "[--rows N] [--sqlite-writers N] [--pg-writers N] [--journal wal|rollback]\n");
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "vantor-load-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 2;
    const fs::path folder = pattern;

    bool ok = loadRun(settings, "sqlite", settings.sqliteWriters,
                      {{"VANTOR_DB_PATH", folder.string()}, {"VANTOR_DB_LOAD", ""}, {"VANTOR_SQLITE_BEGIN", ""}},
                      folder, settings.wal ? std::vector<std::string>{"--wal"} : std::vector<std::string>{});

    const std::string server = vantor::testing::testServerUri();
    if (server.empty()) {
        std::printf("postgresql: skipped (no VANTOR_TEST_PG_URI)\n");
    } else {
        const std::string name = "vantor_load_" + std::to_string(getpid());
        const std::string uri = vantor::testing::withDatabase(server, name);
        const fs::path pgFolder = folder / "postgres";
        fs::create_directories(pgFolder);
        ok = loadRun(settings, "postgresql", settings.pgWriters, {{"VANTOR_DB_LOAD", uri}}, pgFolder, {}) && ok;
        if (auto admin = vantor::db::open(vantor::testing::postgresTarget(server)); admin.ok())
            (void)(*admin)->execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }
    std::error_code ignored;
    if (ok) fs::remove_all(folder, ignored);
    else std::fprintf(stderr, "load test: the files are kept in %s\n", folder.c_str());
    return ok ? 0 : 1;
}
