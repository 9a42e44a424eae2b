// Programs against a cluster of their own (scripts/pg-cluster): twenty at
// once through a transaction pool of four server connections, a failover
// under load with synchronous and with asynchronous replication, and a
// program on the standby.  Each test starts a cluster and stops it again;
// without VANTOR_TEST_CLUSTER=1 they are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cluster_package.h"
#include "db/db.h"

// Runs the cluster program as child processes against a PostgreSQL cluster that the test itself
// starts, and judges them by exit status, by the lines they print and by the rows left in the
// database. A test constructs a Cluster, stores the table and package on the primary with
// prepareDatabase, then uses spawn and finish around its children. The database URI reaches a
// child through the environment, and its output comes back through a file in the fixture's
// temporary folder. The failover tests turn that output into Figures and compare them with the
// rows on the promoted server. prepareDatabase has to come before the first spawn, because the
// programs need both the table and the package.
extern char** environ;

namespace vantor::cluster {
namespace {

using Clock = std::chrono::steady_clock;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: it has to
// leave SetUp itself. The do/while makes it a single statement.
#define VANTOR_NEED_CLUSTER()                                                                  \
    do {                                                                                       \
        const char* wanted = std::getenv("VANTOR_TEST_CLUSTER");                               \
        if (wanted == nullptr || std::string(wanted) != "1")                                   \
            GTEST_SKIP() << "set VANTOR_TEST_CLUSTER=1 to run the cluster tests (.ci/run does)"; \
    } while (0)

// A cluster started for one test and stopped with it.
class Cluster {
public:
    // Reads the script's output for lines of the form export NAME='value' and keeps them in
    // settings_; other lines are passed over. The constructor doesn't throw when the start fails,
    // so a test has to check started() before it asks for a port.
    explicit Cluster(const std::string& options) {
        std::string command = std::string(VANTOR_SOURCE_DIR) + "/scripts/pg-cluster start " + options;
        FILE* out = popen(command.c_str(), "r");
        if (out == nullptr) return;
        char line[512];
        while (std::fgets(line, sizeof line, out) != nullptr) {
            std::string text(line);
            size_t eq = text.find('=');
            if (text.rfind("export ", 0) != 0 || eq == std::string::npos) continue;
            std::string value = text.substr(eq + 1);
            while (!value.empty() && (value.back() == '\n' || value.back() == '\'')) value.pop_back();
            if (!value.empty() && value.front() == '\'') value.erase(0, 1);
            // The name starts after the 7 characters of "export ". For export
            // VANTOR_CLUSTER_DIR='/tmp/x' the "=" is at 25, so 18 characters from 7 on give the
            // name, and the value has already lost its quotes and newline.
            settings_[text.substr(7, eq - 7)] = value;
        }
        // pclose stands first so that the child is reaped whatever was read. It gives 0 only when
        // the script exited with 0.
        started_ = pclose(out) == 0 && settings_.count("VANTOR_CLUSTER_DIR") != 0;
    }
    // Goes by the directory and not by started_, so that a start which named its directory and
    // then failed is still stopped and removed.
    ~Cluster() {
        if (settings_.count("VANTOR_CLUSTER_DIR") != 0) script("stop --remove");
    }
    bool started() const { return started_; }
    bool stopPrimary() { return script("stop-primary"); }
    bool promote() { return script("promote"); }

    // The argument completes the setting's name: "PRIMARY" looks up VANTOR_CLUSTER_PRIMARY. at()
    // throws when the script didn't print that setting.
    std::string port(const char* which) const { return settings_.at(std::string("VANTOR_CLUSTER_") + which); }
    // Further parameters in more must begin with "&", as the URI already has its "?" part.
    std::string uri(const char* which, const std::string& more = "") const {
        return "postgresql://127.0.0.1:" + port(which) + "/vantor_test?user=vantor&connect_timeout=2" + more;
    }
    // Both servers, for whichever of them takes writes.
    std::string primaryUri() const {
        // The hosts are tried in order and one that is read-only is passed over. Before a failover
        // this reaches the primary and after the promotion the former standby, so a program can
        // reconnect with the URI it was started with.
        return "postgresql://127.0.0.1:" + port("PRIMARY") + ",127.0.0.1:" + port("STANDBY") +
               "/vantor_test?user=vantor&connect_timeout=2&target_session_attrs=read-write";
    }

private:
    // Not const, because operator[] on the map may insert. The command's standard output is
    // dropped; only an exit status of 0 counts as success.
    bool script(const std::string& what) {
        std::string command = std::string(VANTOR_SOURCE_DIR) + "/scripts/pg-cluster " + what + " '" +
                              settings_["VANTOR_CLUSTER_DIR"] + "' >/dev/null";
        return std::system(command.c_str()) == 0;
    }
    std::map<std::string, std::string> settings_;
    bool started_ = false;
};

db::Target target(const std::string& uri) { return db::Target{"CLUSTER", db::Backend::Postgres, uri}; }

// The table and the package, on the primary.
void prepareDatabase(const Cluster& cluster) {
    auto primary = db::open(target(cluster.uri("PRIMARY")));
    ASSERT_TRUE(primary.ok()) << primary.error().message;
    ASSERT_TRUE((*primary)->execute(schema).ok());
    db::Status stored = db::storePackage(**primary, package());
    ASSERT_TRUE(stored.ok()) << stored.error().message;
}

// The result of a query that gives one integer row, over a connection opened just for it. A
// failure gives -1, which no count(*) can return, so a comparison with an expected count fails
// instead of passing by accident.
int64_t count(const std::string& uri, const std::string& sql) {
    auto connection = db::open(target(uri));
    if (!connection.ok()) return -1;
    auto statement = (*connection)->prepare(sql);
    if (!statement.ok() || !(*statement)->step().ok()) return -1;
    return (*statement)->integer(0);
}

// A running cluster_program with its output in a file.
struct Program {
    pid_t pid = -1;
    std::string output;
};

Program spawn(const std::string& uri, const std::vector<std::string>& arguments, const std::string& output) {
    Program program;
    program.output = output;
    // Set in this process, because the child is given this process's environ. A child has its own
    // copy from the moment it starts, so setting another URI for the next one doesn't disturb
    // those already running.
    setenv("VANTOR_DB_CLUSTER", uri.c_str(), 1);
    // VANTOR_CLUSTER_PROGRAM runs another build's program (an earlier
    // run-time, to compare).
    const char* other = std::getenv("VANTOR_CLUSTER_PROGRAM");
    std::vector<std::string> words = {other != nullptr && *other != '\0' ? other : CLUSTER_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not grow or change after this loop and
    // must live until posix_spawn returns.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is opened first and then duplicated onto standard error. Both share one file
    // position, so the sqlca text of a failing program lands in the same file after its events and
    // neither overwrites the other.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn doesn't search PATH, so words[0] has to be a path. On failure it leaves the pid
    // unspecified, hence the explicit -1 that callers can test.
    if (posix_spawn(&program.pid, words[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) program.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return program;
}

// Waits for the program until the deadline, then ends it; its exit status,
// or -1 when it had to be ended.
int finish(Program& program, Clock::time_point deadline) {
    int status = 0;
    // With WNOHANG, 0 means that the child is still running, so this polls about every 20 ms until
    // it ends or the deadline passes.
    while (waitpid(program.pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(program.pid, SIGKILL);
            // A blocking wait after the kill, so that no zombie is left behind.
            waitpid(program.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A program that died of a signal gives -1 as well, so -1 alone doesn't prove a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string contents(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // When this skips, folder stays empty, and that is what keeps TearDown from removing
        // anything.
        VANTOR_NEED_CLUSTER();
        char pattern[] = "/tmp/vantor-cluster-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    std::string folder;
};

TEST_F(ClusterTest, TwentyProgramsThroughATransactionPoolOfFourAllFinish) {
    // Twenty clients can share four server connections because the pool program commits after each
    // row, and a transaction pool hands the server connection on at the end of a transaction.
    Cluster cluster("--pool-size 4");
    ASSERT_TRUE(cluster.started());
    prepareDatabase(cluster);
    constexpr int programs = 20, rows = 40;
    std::vector<Program> running;
    for (int id = 1; id <= programs; ++id) {
        // Half of them in each prepare mode, all on the same pool.
        std::string uri = cluster.uri("TRANSACTION_POOL", id % 2 == 0 ? "&vantor_prepare=unnamed" : "");
        running.push_back(spawn(uri, {"pool", std::to_string(id), std::to_string(rows)},
                                file("pool-" + std::to_string(id))));
        ASSERT_GT(running.back().pid, 0);
    }
    // One deadline for the whole group: the 120 seconds are shared, not granted to each program in
    // turn.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    int finished = 0;
    for (Program& program : running) {
        int status = finish(program, deadline);
        if (status == 0) ++finished;
        else ADD_FAILURE() << program.output << " (exit " << status << "): " << contents(program.output);
    }
    std::printf("programs finished through the transaction pool: %d of %d\n", finished, programs);
    EXPECT_EQ(finished, programs);
    // 20 programs of 40 rows make 800. Counted on the primary directly, not through the pool, and
    // before the session pool programs below add rows of their own.
    EXPECT_EQ(count(cluster.uri("PRIMARY"), "SELECT count(*) FROM rows"), programs * rows);
    // The session pool too, with a program after another on its server
    // connections.
    for (int id = programs + 1; id <= programs + 3; ++id) {
        // These run one after another, so they can reuse one output file, which spawn truncates.
        // Five rows reach the program's count check, made at every fifth row, but not its cursor,
        // opened at every tenth.
        Program program = spawn(cluster.uri("SESSION_POOL"), {"pool", std::to_string(id), "5"}, file("session"));
        EXPECT_EQ(finish(program, Clock::now() + std::chrono::seconds(30)), 0) << contents(program.output);
    }
}

TEST_F(ClusterTest, AProgramReadsOnTheStandbyAndVprepThereStopsAtItsStart) {
    Cluster cluster("--async");
    ASSERT_TRUE(cluster.started());
    prepareDatabase(cluster);
    Program writer = spawn(cluster.uri("PRIMARY"), {"pool", "1", "10"}, file("writer"));
    ASSERT_EQ(finish(writer, Clock::now() + std::chrono::seconds(30)), 0) << contents(writer.output);
    // The package bound on the primary is on the standby once it has
    // replayed that far.
    const auto replayed = Clock::now() + std::chrono::seconds(20);
    // The package was stored before the rows, so a standby that shows all 10 rows has replayed the
    // package too. Running out of time isn't reported here; the reader's checks below fail
    // instead.
    while (count(cluster.uri("STANDBY"), "SELECT count(*) FROM rows") != 10 && Clock::now() < replayed)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Program reader = spawn(cluster.uri("STANDBY"), {"standby"}, file("reader"));
    ASSERT_EQ(finish(reader, Clock::now() + std::chrono::seconds(30)), 0) << contents(reader.output);
    EXPECT_EQ(contents(reader.output), "rows 10\n");

    // A precompilation against the standby stops at its start, naming the
    // primary, rather than after checking every statement.
    {
        std::ofstream source(file("prog.sqc"));
        source << "EXEC SQL INCLUDE SQLCA;\nint main() {\n  EXEC SQL SELECT count(*) FROM rows;\n  return 0;\n}\n";
    }
    // The single quotes keep the shell from acting on the "?" and "&" in the URI. The cd puts
    // vprep.out and the monitor file into the test's folder.
    std::string command = "cd '" + folder + "' && VANTOR_DB_CLUSTER='" + cluster.uri("STANDBY") + "' " + VPREP +
                          " prog.sqc CLUSTER >vprep.out 2>&1";
    int status = std::system(command.c_str());
    const std::string said = contents(file("vprep.out"));
    std::printf("vprep against the standby: %s", said.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
    EXPECT_NE(said.find("standby"), std::string::npos) << said;
    EXPECT_NE(said.find("127.0.0.1:" + cluster.port("PRIMARY")), std::string::npos) << said;
    EXPECT_NE(said.find("SQLSTATE=25006"), std::string::npos) << "the whole message is shown: " << said;
    EXPECT_EQ(said.find("could not be stored"), std::string::npos) << said;
    EXPECT_NE(said.find("vprep: error: the precompilation could not start: "), std::string::npos) << said;
    EXPECT_NE(contents(file("prog.pre")).find("standby"), std::string::npos) << "the monitor file says why";
}

TEST_F(ClusterTest, ConnectionsThatCannotBeMadeOrThatAPoolerDropsSayWhy) {
    Cluster cluster("--async");
    ASSERT_TRUE(cluster.started());
    prepareDatabase(cluster);
    struct Case {
        const char* name;
        std::string uri;
        const char* says;
    };
    const Case cases[] = {
        {"every host refuses", "postgresql://127.0.0.1:1,127.0.0.1:2/vantor_test?user=vantor&connect_timeout=2",
         "port 1"},
        {"no host takes writes",
         "postgresql://127.0.0.1:" + cluster.port("STANDBY") + "/vantor_test?user=vantor&target_session_attrs=read-write",
         "read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = db::open(target(c.uri));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, db::ErrorKind::ConnectionLost);
        EXPECT_EQ(opened.error().sqlstate, "08001");
        EXPECT_NE(opened.error().message.find(c.says), std::string::npos) << opened.error().message;
    }

    // The pooler loses its server connection in the middle of a
    // transaction: the client's connection goes with it, and the
    // transaction's work with that.
    auto pooled = db::open(target(cluster.uri("TRANSACTION_POOL")));
    ASSERT_TRUE(pooled.ok()) << pooled.error().message;
    db::Connection& db = **pooled;
    ASSERT_TRUE(db.begin().ok());
    ASSERT_TRUE(db.execute("INSERT INTO rows VALUES (1, 1)").ok());
    auto backend = db.prepare("SELECT pg_backend_pid()");
    ASSERT_TRUE(backend.ok() && *(*backend)->step());
    const std::string pid = std::to_string((*backend)->integer(0));
    // The open transaction pins one server connection, so the pid read inside it belongs to the
    // backend that holds the first INSERT. It is ended over a separate connection to the primary,
    // and ::int turns the boolean answer into the 1 that count can read.
    ASSERT_EQ(count(cluster.uri("PRIMARY"), "SELECT pg_terminate_backend(" + pid + ")::int"), 1);
    db::Status next = db.execute("INSERT INTO rows VALUES (1, 2)");
    ASSERT_FALSE(next.ok());
    EXPECT_EQ(next.error().kind, db::ErrorKind::ConnectionLost) << next.error().message;
    std::printf("a pooler that lost its server connection: %s\n", next.error().message.c_str());
    db::Status commit = db.commit();
    ASSERT_FALSE(commit.ok());
    EXPECT_EQ(commit.error().sqlstate, "08006") << "a COMMIT that never went out is no in-doubt case";
    // Asked over a new connection: 0 shows that the first INSERT, which had succeeded, was rolled
    // back with its transaction.
    EXPECT_EQ(count(cluster.uri("TRANSACTION_POOL"), "SELECT count(*) FROM rows"), 0);
}

// What the programs of a failover run saw, from their output.
struct Figures {
    // Pairs of program id and seq. Rows whose COMMIT went unanswered but which the program then
    // found present are counted here too.
    std::set<std::pair<int, int>> acknowledged;
    int inDoubt = 0, inDoubtPresent = 0;
    long longestReconnect = 0;
    int wentOn = 0;  // programs with a commit after they reconnected
};

Figures failoverUnderLoad(Cluster& cluster, const std::string& folder) {
    constexpr int programs = 8, seconds = 8;
    std::vector<Program> running;
    for (int id = 1; id <= programs; ++id)
        running.push_back(spawn(cluster.primaryUri(), {"failover", std::to_string(id), std::to_string(seconds)},
                                folder + "/failover-" + std::to_string(id)));
    // Lets the programs commit for a while first. They insert for 8 seconds in all, so enough of
    // that time must remain after the promotion for them to reconnect and commit again.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The primary is stopped before the standby is promoted; the other way round, two servers
    // would take writes at once.
    EXPECT_TRUE(cluster.stopPrimary());
    EXPECT_TRUE(cluster.promote());
    const auto deadline = Clock::now() + std::chrono::seconds(seconds + 30);
    Figures figures;
    for (int id = 1; id <= programs; ++id) {
        Program& program = running[size_t(id - 1)];
        EXPECT_EQ(finish(program, deadline), 0) << contents(program.output);
        std::istringstream lines(contents(program.output));
        std::string word, detail;
        long value = 0;
        bool reconnected = false, wentOn = false;
        while (lines >> word >> value) {
            if (word == "ack") {
                figures.acknowledged.insert({id, int(value)});
                // Only a commit after a reconnect counts: "ack 7", "reconnect 900", "ack 8" sets
                // it at the 8.
                wentOn = wentOn || reconnected;
            }
            if (word == "reconnect") {
                figures.longestReconnect = std::max(figures.longestReconnect, value);
                reconnected = true;
            }
            // A doubt line has a third word, which must be read here, or the loop would take it
            // for the start of the next line. An absent row isn't recorded, as the program inserts
            // the same seq again.
            if (word == "doubt" && lines >> detail) {
                ++figures.inDoubt;
                if (detail == "present") {
                    ++figures.inDoubtPresent;
                    figures.acknowledged.insert({id, int(value)});
                }
            }
        }
        if (wentOn) ++figures.wentOn;
    }
    return figures;
}

// A failed connection or query gives an empty or partial set, which the caller sees as missing
// rows and not as an error.
std::set<std::pair<int, int>> rowsOn(const std::string& uri) {
    std::set<std::pair<int, int>> rows;
    auto connection = db::open(target(uri));
    if (!connection.ok()) return rows;
    auto statement = (*connection)->prepare("SELECT program, seq FROM rows");
    if (!statement.ok()) return rows;
    for (auto row = (*statement)->step(); row.ok() && *row; row = (*statement)->step())
        rows.insert({int((*statement)->integer(0)), int((*statement)->integer(1))});
    return rows;
}

void report(const char* run, const Figures& figures, const std::set<std::pair<int, int>>& present) {
    // Counts the acknowledged rows that are still there: 100 acknowledged with 97 kept means that
    // 3 were lost.
    size_t kept = 0;
    for (const auto& row : figures.acknowledged) kept += present.count(row);
    std::printf("%s: acknowledged %zu, present %zu (of them acknowledged %zu), in doubt %d (present after %d), "
                "longest time to reconnect %ld ms, programs that went on %d\n",
                run, figures.acknowledged.size(), present.size(), kept, figures.inDoubt, figures.inDoubtPresent,
                figures.longestReconnect, figures.wentOn);
}

TEST_F(ClusterTest, AFailoverWithSynchronousReplicationLosesNoAcknowledgedCommit) {
    Cluster cluster("");
    ASSERT_TRUE(cluster.started());
    prepareDatabase(cluster);
    Figures figures = failoverUnderLoad(cluster, folder);
    // Read from the former standby, which has been promoted; the old primary is stopped by now.
    auto present = rowsOn(cluster.uri("STANDBY"));
    report("synchronous failover", figures, present);
    EXPECT_FALSE(figures.acknowledged.empty());
    for (const auto& row : figures.acknowledged)
        EXPECT_EQ(present.count(row), 1u) << "acknowledged row " << row.first << "/" << row.second << " is gone";
    // The 8 is the number of programs in failoverUnderLoad; the two have to change together.
    EXPECT_EQ(figures.wentOn, 8) << "every program reconnects with CONNECT TO and goes on";
}

TEST_F(ClusterTest, AFailoverWithAsynchronousReplicationGivesItsFigures) {
    Cluster cluster("--async");
    ASSERT_TRUE(cluster.started());
    prepareDatabase(cluster);
    Figures figures = failoverUnderLoad(cluster, folder);
    // Printed and not checked for lost rows: with asynchronous replication the primary answers a
    // COMMIT without waiting for the standby, so an acknowledged row may be missing after the
    // promotion.
    report("asynchronous failover", figures, rowsOn(cluster.uri("STANDBY")));
    EXPECT_FALSE(figures.acknowledged.empty());
    EXPECT_EQ(figures.wentOn, 8) << "every program reconnects with CONNECT TO and goes on";
}

}  // namespace
}  // namespace vantor::cluster
