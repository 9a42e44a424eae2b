// PostgreSQL connections: a missing database, a server that is not there, a
// connection that dies or a server restarted under a running program, and
// isolation levels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <signal.h>
#include <fstream>

#include "pg_fixture.h"

namespace vantor::db {
namespace {

using vantor::testing::postgresTarget;
using vantor::testing::testServerUri;
using vantor::testing::withDatabase;

using PgConnectionTest = testing::PgTest;

// The scratch database exists only to lend its name: with `_new` appended it names a database that
// was never made. `open` must then report it missing and leave it uncreated, while `openOrCreate`
// makes it, after which a plain `open` succeeds.
TEST(PgOpenTest, AMissingDatabaseIsAnErrorUntilItIsCreated) {
    VANTOR_NEED_POSTGRES();
    vantor::testing::PgDatabase scratch;  // only for a name nobody uses
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    const std::string name = scratch.name() + "_new";
    const Target target = postgresTarget(withDatabase(testServerUri(), name));

    auto missing = open(target);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::DatabaseMissing);
    EXPECT_EQ(missing.error().sqlstate, "3D000");
    EXPECT_NE(missing.error().message.find(name), std::string::npos) << missing.error().message;

    auto created = openOrCreate(target);
    ASSERT_TRUE(created.ok()) << created.error().message;
    // Closes the creating connection, so the next `open` proves that the database itself lasts.
    created->reset();
    EXPECT_TRUE(open(target).ok());
    auto admin = open(postgresTarget(testServerUri()));
    ASSERT_TRUE(admin.ok());
    // PostgreSQL refuses to drop the database a session is connected to, so the drop goes through
    // the test server's own URI. FORCE ends sessions that may still be closing.
    EXPECT_TRUE((*admin)->execute("DROP DATABASE " + name + " WITH (FORCE)").ok());
}

// Four ways to fail before a session exists: a socket folder that is absent, a port where no
// server is expected, the absent folder again with a password in the URI, and a URI that does not
// parse. All must give 08001, the code for a connection never made, as against 08006 for one that
// was lost.
TEST(PgOpenTest, AServerThatIsNotThereFailsAtOnceWithTheConnectionCode) {
    VANTOR_NEED_POSTGRES();
    const char* uris[] = {
        "postgresql:///db?host=/nonexistent/folder",
        "postgresql://127.0.0.1:1/db?connect_timeout=2",
        "postgres://user:secret@/db?host=/nonexistent/folder",
        "postgresql://[broken",
    };
    for (const char* uri : uris) {
        SCOPED_TRACE(uri);
        auto start = std::chrono::steady_clock::now();
        auto opened = open(postgresTarget(uri));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, ErrorKind::ConnectionLost);
        EXPECT_EQ(opened.error().sqlstate, "08001");
        // Only the third URI carries this password; the message may describe the target but must
        // not repeat it.
        EXPECT_EQ(opened.error().message.find("secret"), std::string::npos) << opened.error().message;
        // Five seconds leaves room above the `connect_timeout=2` of the second URI and still
        // catches a hang.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// The statement is prepared and the backend's process id read while the connection is alive. A
// second connection then ends that backend inside an open transaction, and the prepared insert is
// the first call to notice.
TEST_F(PgConnectionTest, AConnectionKilledUnderneathGivesTheConnectionCodeAndNeverHangs) {
    run("CREATE TABLE t (a INTEGER)");
    auto pid = scalar("SELECT pg_backend_pid()");
    auto insert = prepared("INSERT INTO t VALUES (1)");
    ASSERT_TRUE(insert);
    ASSERT_TRUE(db->begin().ok());
    auto killer = another();
    ASSERT_TRUE(killer);
    ASSERT_TRUE(killer->execute("SELECT pg_terminate_backend(" + std::to_string(pid) + ")").ok());

    auto stepped = insert->step();
    ASSERT_FALSE(stepped.ok());
    EXPECT_EQ(stepped.error().kind, ErrorKind::ConnectionLost);
    EXPECT_EQ(stepped.error().sqlstate, "08006");
    // Every later call says the same at once; the transaction counts as
    // open until its end is asked for, so its loss is never taken for a
    // success.
    EXPECT_TRUE(db->inTransaction());
    struct Call {
        const char* name;
        Status status;
    };
    // A braced list is evaluated from left to right, so these calls run in the order written.
    // `commit` is the first request to end the transaction and must fail, since the insert never
    // took effect; `rollback` and `begin` after it must fail too, not quietly reconnect.
    const Call calls[] = {
        {"prepare", db->prepare("SELECT 1").status()},
        {"execute", db->execute("SELECT 1")},
        {"commit", db->commit()},
        {"rollback", db->rollback()},
        {"begin", db->begin()},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        ASSERT_FALSE(call.status.ok());
        EXPECT_EQ(call.status.error().kind, ErrorKind::ConnectionLost);
    }
    EXPECT_FALSE(db->inTransaction());
    // The count goes through the second connection because `db` is dead. Zero rows shows that the
    // server discarded the transaction.
    auto count = killer->prepare("SELECT count(*) FROM t");
    ASSERT_TRUE(count.ok() && *(*count)->step());
    EXPECT_EQ((*count)->integer(0), 0);
}

// SHOW runs inside the transaction, where it reports that transaction's level and not just the
// session's default. `Default` is expected to give read committed, PostgreSQL's own default. The
// commit ends each turn, so the next `begin` can choose another level.
TEST_F(PgConnectionTest, IsolationLevelsReachTheServer) {
    struct Case {
        Isolation isolation;
        const char* level;
    };
    const Case cases[] = {
        {Isolation::Serializable, "serializable"},
        {Isolation::ReadCommitted, "read committed"},
        {Isolation::Default, "read committed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ASSERT_TRUE(db->begin(c.isolation).ok());
        auto shown = prepared("SHOW transaction_isolation");
        ASSERT_TRUE(shown && *shown->step());
        EXPECT_EQ(shown->text(0), c.level);
        ASSERT_TRUE(db->commit().ok());
    }
}

TEST_F(PgConnectionTest, AnEndOfATransactionThatGoesUnansweredIsInDoubt) {
    // The server's process is stopped while the transaction's end is on
    // its way; the deadline gives up on the answer.
    run("CREATE TABLE t (a INTEGER)");
    struct Case {
        const char* command;
        bool commit;
    };
    for (const Case& c : {Case{"COMMIT", true}, Case{"ROLLBACK", false}}) {
        SCOPED_TRACE(c.command);
        // A copy, so that the one-second deadline applies to this connection alone. Each turn
        // opens a new one because the turn before leaves its connection broken.
        Target patient = target;
        patient.location += "&vantor_deadline=1";
        auto opened = open(patient);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        auto& connection = **opened;
        auto pid = connection.prepare("SELECT pg_backend_pid()");
        ASSERT_TRUE(pid.ok() && *(*pid)->step());
        const pid_t backend = pid_t((*pid)->integer(0));
        ASSERT_TRUE(connection.begin().ok());
        ASSERT_TRUE(connection.execute("INSERT INTO t VALUES (1)").ok());
        // The stop comes after the INSERT has been answered, so the only answer left to wait for
        // is that of COMMIT or ROLLBACK. SIGSTOP freezes the process but keeps its socket open, so
        // the client sees silence and not a closed connection. The signal works only with a server
        // on the same machine whose processes this user may signal.
        ASSERT_EQ(kill(backend, SIGSTOP), 0);
        Status ended = c.commit ? connection.commit() : connection.rollback();
        // Resumed before any check: a failing ASSERT returns from the test and would leave the
        // backend frozen.
        kill(backend, SIGCONT);
        ASSERT_FALSE(ended.ok());
        EXPECT_EQ(ended.error().kind, ErrorKind::ConnectionLost);
        // 08007 says that the outcome is unknown, where 08006 says only that the connection was
        // lost. The resumed server may still carry out the COMMIT it was sent, so the caller must
        // not assume either result.
        EXPECT_EQ(ended.error().sqlstate, "08007");
        EXPECT_NE(ended.error().message.find(std::string("the ") + c.command + " went unanswered"), std::string::npos)
            << ended.error().message;
        // The end has been asked for, so the transaction no longer counts as open, although its
        // outcome is unknown.
        EXPECT_FALSE(connection.inTransaction());
        EXPECT_TRUE(connection.broken());
    }
}

TEST_F(PgConnectionTest, ADatabaseThatTakesNoChangesSaysSo) {
    // The same database passes without the option, so the refusal below comes from the setting
    // alone.
    EXPECT_TRUE(db->checkWritable().ok());
    Target readOnly = target;
    // Decoded, the parameter reads `-c default_transaction_read_only=on`. The session opens
    // normally, and only `checkWritable` finds out that it takes no changes.
    readOnly.location += "&options=-c%20default_transaction_read_only%3Don";
    auto opened = open(readOnly);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    Status writable = (*opened)->checkWritable();
    ASSERT_FALSE(writable.ok());
    EXPECT_EQ(writable.error().sqlstate, "25006");
    EXPECT_NE(writable.error().message.find("default_transaction_read_only"), std::string::npos)
        << writable.error().message;
}

TEST_F(PgConnectionTest, ServerNoticesAreNeverPrinted) {
    ::testing::internal::CaptureStderr();
    // Dropping a table that does not exist makes the server send a notice, which libpq prints to
    // stderr unless the program installs a handler of its own.
    run("DROP TABLE IF EXISTS nothing_here");
    EXPECT_TRUE(db->commit().ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A server of the test's own, so restarting it disturbs no other test.
class PrivateServer {
public:
    PrivateServer() {
        // `mkdtemp` writes the final name over the X's in place, hence the writable string. If it
        // fails, `folder_` stays empty, which makes `start` return an empty URI and the destructor
        // do nothing.
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-restart-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    }
    ~PrivateServer() {
        if (!folder_.empty()) (void)script("pg-stop --remove");
    }
    // Starts (or starts again) the server; its URI when it runs.
    std::string start() {
        if (folder_.empty() || script("pg-start") != 0) return "";
        // The URI depends on the folder alone, so a restarted server is reached under the same
        // one.
        return "postgresql:///vantor_test?host=" + folder_ + "&user=vantor";
    }
    bool stop() { return script("pg-stop") == 0; }
    // The server's main process, from its pid file.
    pid_t mainProcess() const {
        // The first line of this file holds the process id. If the file is missing or does not
        // begin with a number, the result is 0, which callers must not pass to `kill`.
        std::ifstream file(folder_ + "/data/postmaster.pid");
        long pid = 0;
        file >> pid;
        return pid_t(pid);
    }

private:
    int script(const std::string& command) {
        // Only standard output is discarded, so a script's errors still reach the test log. The
        // result is the raw status from `system`, where 0 means success.
        std::string line = std::string(VANTOR_SOURCE_DIR) + "/scripts/" + command + " '" + folder_ + "' >/dev/null";
        return std::system(line.c_str());
    }
    std::string folder_;
};

TEST(PgRestartTest, AServerRestartedMidRunGivesTheConnectionCodeAndANewConnectionWorks) {
    VANTOR_NEED_POSTGRES();
    PrivateServer server;
    const std::string uri = server.start();
    ASSERT_FALSE(uri.empty()) << "scripts/pg-start could not start a private server";
    auto opened = open(postgresTarget(uri));
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto db = std::move(*opened);
    ASSERT_TRUE(db->execute("CREATE TABLE t (a INTEGER)").ok());
    auto insert = db->prepare("INSERT INTO t VALUES ($1)");
    ASSERT_TRUE(insert.ok());
    ASSERT_TRUE(db->begin().ok());
    (*insert)->bindInteger(1, 1);
    ASSERT_TRUE((*insert)->step().ok());

    ASSERT_TRUE(server.stop());
    auto down = open(postgresTarget(uri));
    ASSERT_FALSE(down.ok());
    EXPECT_EQ(down.error().kind, ErrorKind::ConnectionLost);
    ASSERT_EQ(server.start(), uri);

    (*insert)->bindInteger(1, 2);
    // The server is up again, but the old connection must not reconnect by itself: value 2 would
    // then be stored although value 1 of the same transaction was lost.
    auto stepped = (*insert)->step();
    ASSERT_FALSE(stepped.ok());
    EXPECT_EQ(stepped.error().kind, ErrorKind::ConnectionLost);
    EXPECT_EQ(stepped.error().sqlstate, "08006");
    EXPECT_FALSE(db->commit().ok());

    auto again = open(postgresTarget(uri));
    ASSERT_TRUE(again.ok()) << again.error().message;
    auto count = (*again)->prepare("SELECT count(*) FROM t");
    ASSERT_TRUE(count.ok() && *(*count)->step());
    EXPECT_EQ((*count)->integer(0), 0);  // the transaction the restart cut off is gone
}

// A stopped server still holds its connections open, so only time tells it
// from a long statement: vantor_deadline bounds the wait for its first
// byte, and 0 waits without limit.
TEST(PgDeadlineTest, AStoppedServerGivesTheConnectionCodeAfterTheDeadlineUnlessItIsOff) {
    VANTOR_NEED_POSTGRES();
    PrivateServer server;
    const std::string uri = server.start();
    ASSERT_FALSE(uri.empty()) << "scripts/pg-start could not start a private server";
    // The destructor resumes the processes when an ASSERT leaves the test early. Being declared
    // after `server`, this object is destroyed first, so the server is running again when its own
    // destructor stops it.
    struct Stopped {
        std::vector<pid_t> processes;
        void stop() {
            for (pid_t pid : processes) kill(pid, SIGSTOP);
        }
        void resume() {
            for (pid_t pid : processes) kill(pid, SIGCONT);
        }
        ~Stopped() { resume(); }
    };
    auto backendOf = [](Connection& db) {
        auto query = db.prepare("SELECT pg_backend_pid()");
        return query.ok() && *(*query)->step() ? pid_t((*query)->integer(0)) : pid_t(0);
    };

    auto opened = open(postgresTarget(uri + "&vantor_deadline=2"));
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto db = std::move(*opened);
    ASSERT_TRUE(db->execute("CREATE TABLE t (a INTEGER)").ok());
    ASSERT_TRUE(db->begin().ok());
    ASSERT_TRUE(db->execute("INSERT INTO t VALUES (1)").ok());
    Stopped stopped{{server.mainProcess(), backendOf(*db)}};
    // `kill` with process id 0 signals the caller's whole process group, so a failed lookup would
    // freeze the test itself.
    ASSERT_GT(stopped.processes[0], 0);
    ASSERT_GT(stopped.processes[1], 0);
    stopped.stop();
    const auto start = std::chrono::steady_clock::now();
    Status hung = db->execute("INSERT INTO t VALUES (2)");
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(hung.ok());
    EXPECT_EQ(hung.error().kind, ErrorKind::ConnectionLost);
    EXPECT_EQ(hung.error().sqlstate, "08006");
    EXPECT_NE(hung.error().message.find("sent nothing for 2 seconds"), std::string::npos) << hung.error().message;
    // The lower bound shows that the deadline did not fire early; the upper one leaves slack for a
    // busy machine.
    EXPECT_GE(waited, std::chrono::seconds(2));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_FALSE(db->commit().ok()) << "the transaction the deadline cut off cannot commit";
    EXPECT_EQ(db->execute("SELECT 1").error().kind, ErrorKind::ConnectionLost) << "the connection was dropped";
    // The main process accepts new connections, so it must run again before the next `open`.
    stopped.resume();

    auto patient = open(postgresTarget(uri + "&vantor_deadline=0"));
    ASSERT_TRUE(patient.ok()) << patient.error().message;
    Stopped again{{server.mainProcess(), backendOf(**patient)}};
    again.stop();
    // The main thread will be blocked in `execute`, so another has to wake the server. Three
    // seconds is longer than the deadline of 2 used above, so success shows that 0 really lifts
    // the limit.
    std::thread wake([&again] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        again.resume();
    });
    Status waitedOut = (*patient)->execute("INSERT INTO t VALUES (3)");
    // Joined before the check, since destroying a thread that is still joinable ends the program.
    wake.join();
    EXPECT_TRUE(waitedOut.ok()) << waitedOut.error().message;
}

}  // namespace
}  // namespace vantor::db
