// Several connections at once: named with AS, switched with SET
// CONNECTION, named per statement with AT, disconnected one by one or all,
// each with its own transaction, cursors and package; and across backends.
#include "runtime_fixture.h"

#include <cctype>
#include <functional>
#include <thread>

#include "interface/code_table.h"
#include "interface/codes.h"

namespace vantor::runtime::testing {
namespace {

using Kind = db::SectionKind;

db::Section atSection(uint16_t number, const std::string& connection, uint16_t target) {
    db::Section s = section(number, Kind::At, std::to_string(target));
    s.cursorName = connection;
    return s;
}

class ConnectionsTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(a integer)");
        package.sections = {section(1, Kind::Modify, "insert into t values (1)"),
                            atSection(2, "A", 0),
                            atSection(3, "B", 0),
                            atSection(4, "A", 1),
                            cursorSection(5, "C", "select a from t"),
                            atSection(6, "A", 5),
                            section(7, Kind::Query, "select count(*) from t", 0, 1),
                            atSection(8, "A", 7),
                            atSection(9, "NOPE", 1)};
        store();
        other = makeOther("OTHER");
    }

    void TearDown() override {
        exec(callDisconnectAll, 0);
        RuntimeTest::TearDown();
        unsetenv("VANTOR_DB_OTHER");
        unsetenv("VANTOR_DB_BARE");
    }

    // A second database, OTHER, with table t and the program's package:
    // on the backend SAMPLE is on.
    std::unique_ptr<db::Connection> makeOther(const std::string& alias, bool withPackage = true) {
        db::Target where;
#ifdef VANTOR_TEST_ON_POSTGRES
        servers.push_back(std::make_unique<vantor::testing::PgDatabase>());
        EXPECT_TRUE(servers.back()->ok());
        where = servers.back()->target(alias);
        setenv(("VANTOR_DB_" + alias).c_str(), servers.back()->uri().c_str(), 1);
#else
        std::string file;
        for (char c : alias) file += char(std::tolower(static_cast<unsigned char>(c)));
        where = target(file + ".db");
        where.alias = alias;
#endif
        return seeded(where, withPackage);
    }

    std::unique_ptr<db::Connection> seeded(const db::Target& where, bool withPackage) {
        auto opened = db::openOrCreate(where);
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        if (!opened.ok()) return nullptr;
        EXPECT_TRUE((*opened)->execute("create table t(a integer)").ok());
        if (withPackage) {
            EXPECT_TRUE(db::storePackage(**opened, package).ok());
        }
        return std::move(*opened);
    }

    static int64_t count(db::Connection& connection) {
        auto statement = connection.prepare("select count(*) from t");
        if (!statement.ok()) return -999;
        auto row = (*statement)->step();
        return row.ok() && *row ? (*statement)->integer(0) : -999;
    }

    int connectAs(const char* text) { return connect(text); }
    std::string wholeMessage() const {
        char text[1024];
        const int length = sqlaintp(text, sizeof text, 0, &ca);
        return length > 0 ? std::string(text, size_t(length)) : std::string();
    }
    int setConnection(int atSection) { return exec(callSetConnection, atSection); }
    int disconnectNamed(int atSection) { return exec(callDisconnect, atSection); }

    std::unique_ptr<db::Connection> other;
#ifdef VANTOR_TEST_ON_POSTGRES
    std::vector<std::unique_ptr<vantor::testing::PgDatabase>> servers;
#endif
};

TEST_F(ConnectionsTest, EachConnectionKeepsItsOwnTransactionAcrossSwitches) {
    ASSERT_EQ(connectAs("SAMPLE AS a"), 0) << message();
    ASSERT_EQ(connectAs("other  AS  B"), 0) << message();  // B is current now
    EXPECT_EQ(exec(callExecute, 1), 0) << message();       // on B
    // Switching needs no COMMIT, and leaves B's work open.
    EXPECT_EQ(setConnection(2), 0) << message();
    EXPECT_EQ(exec(callExecute, 1), 0) << message();  // on A
    EXPECT_EQ(exec(callExecute, 1), 0) << message();
    EXPECT_EQ(rollback(), 0) << message();  // A's two rows only
    EXPECT_EQ(setConnection(3), 0) << message();
    EXPECT_EQ(commit(), 0) << message();
    EXPECT_EQ(count(*setup), 0);
    EXPECT_EQ(count(*other), 1);
}

TEST_F(ConnectionsTest, AtRunsOneStatementOnAnotherConnectionWithoutSwitching) {
    ASSERT_EQ(connectAs("SAMPLE AS A"), 0) << message();
    ASSERT_EQ(connectAs("OTHER AS B"), 0) << message();
    EXPECT_EQ(exec(callExecute, 4), 0) << message();  // AT A INSERT
    EXPECT_EQ(ca.sqlerrd[2], 1);
    int32_t rows = -1;
    EXPECT_EQ(exec(callExecute, 8, {}, {intVar(rows)}), 0) << message();  // AT A SELECT
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(exec(callCommit, 2), 0) << message();  // AT A COMMIT
    EXPECT_EQ(exec(callExecute, 7, {}, {intVar(rows)}), 0) << message();  // still on B
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(count(*setup), 1);
}

TEST_F(ConnectionsTest, NamesThatDoNotFitAreRefusedAndChangeNothing) {
    ASSERT_EQ(connectAs("SAMPLE AS A"), 0) << message();
    ASSERT_EQ(exec(callExecute, 1), 0) << message();
    struct Case {
        const char* what;
        std::function<int()> run;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"SET CONNECTION of an unknown name", [&] { return setConnection(3); }, sqlcodes::unknownConnection},
        {"AT an unknown name", [&] { return exec(callExecute, 9); }, sqlcodes::unknownConnection},
        {"DISCONNECT of an unknown name", [&] { return disconnectNamed(3); }, sqlcodes::unknownConnection},
        {"a name in use for another database", [&] { return connectAs("OTHER AS a"); },
         sqlcodes::connectionNameInUse},
        {"a name that is no name", [&] { return connectAs("OTHER AS x-y"); }, sqlcodes::invalidCall},
        {"more words than AS and a name", [&] { return connectAs("OTHER AS B C"); }, sqlcodes::invalidCall},
        {"SET CONNECTION through a section that names none", [&] { return exec(callSetConnection, 1); },
         sqlcodes::invalidCall},
        // The same database under its name again: kept, with its work.
        {"CONNECT again to the same database", [&] { return connectAs("sample as A"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.code) << message();
    }
    EXPECT_EQ(commit(), 0) << message();
    EXPECT_EQ(count(*setup), 1);
}

TEST_F(ConnectionsTest, DisconnectClosesCursorsRollsBackAndSaysSo) {
    ASSERT_EQ(connectAs("SAMPLE AS A"), 0) << message();
    ASSERT_EQ(connectAs("OTHER AS B"), 0) << message();
    ASSERT_EQ(exec(callExecute, 4), 0) << message();
    ASSERT_EQ(exec(callOpen, 6), 0) << message();
    EXPECT_EQ(exec(callExecute, 1), 0) << message();  // on B
    EXPECT_EQ(disconnectNamed(2), 0) << message();
    EXPECT_EQ(ca.sqlwarn[0], 'W');
    EXPECT_EQ(std::string(ca.sqlstate, 5), "01V01");
    EXPECT_EQ(message(), "connection A disconnected: transaction rolled back, 1 cursor closed");
    EXPECT_EQ(count(*setup), 0);
    EXPECT_EQ(exec(callExecute, 4), sqlcodes::unknownConnection);
    // B is untouched and still current.
    EXPECT_EQ(commit(), 0) << message();
    EXPECT_EQ(count(*other), 1);
    // A disconnect with nothing to undo says nothing.
    EXPECT_EQ(disconnect(), 0);
    EXPECT_EQ(ca.sqlwarn[0], ' ');
    EXPECT_EQ(exec(callExecute, 1), sqlcodes::notConnected);
}

TEST_F(ConnectionsTest, DisconnectAllEndsEveryConnectionAndCurrentOnlyItsOwn) {
    ASSERT_EQ(connectAs("SAMPLE AS A"), 0) << message();
    ASSERT_EQ(connectAs("OTHER AS B"), 0) << message();
    ASSERT_EQ(exec(callExecute, 1), 0) << message();
    EXPECT_EQ(disconnect(), 0) << message();  // DISCONNECT CURRENT: B, rolled back
    EXPECT_EQ(ca.sqlwarn[0], 'W');
    EXPECT_EQ(exec(callExecute, 1), sqlcodes::notConnected);
    EXPECT_EQ(exec(callExecute, 4), 0) << message();  // A is still there
    EXPECT_EQ(exec(callDisconnectAll, 0), 0) << message();
    EXPECT_EQ(exec(callExecute, 4), sqlcodes::unknownConnection);
    EXPECT_EQ(count(*setup), 0);
    EXPECT_EQ(count(*other), 0);
}

TEST_F(ConnectionsTest, ACursorBelongsToTheConnectionItWasOpenedOn) {
    run("insert into t values (7)");
    ASSERT_EQ(connectAs("SAMPLE AS A"), 0) << message();
    ASSERT_EQ(connectAs("OTHER AS B"), 0) << message();
    ASSERT_EQ(exec(callOpen, 6), 0) << message();  // AT A OPEN C
    int32_t a = 0;
    EXPECT_EQ(exec(callFetch, 5, {}, {intVar(a)}), sqlcodes::cursorState);  // FETCH C on B
    EXPECT_NE(message().find("is open on connection A, not on B"), std::string::npos) << message();
    EXPECT_EQ(exec(callFetch, 6, {}, {intVar(a)}), 0) << message();  // AT A FETCH C
    EXPECT_EQ(a, 7);
    EXPECT_EQ(exec(callClose, 6), 0) << message();
}

TEST_F(ConnectionsTest, AMissingPackageIsFoundAtTheFirstStatementThatNeedsIt) {
    auto bare = makeOther("BARE", false);
    ASSERT_EQ(connectAs("SAMPLE AS A"), 0) << message();
    ASSERT_EQ(connectAs("BARE"), 0) << message();  // CONNECT itself succeeds
    EXPECT_EQ(commit(), 0) << message();           // and COMMIT needs no package
    // An AT statement finds its connection through A's package; a
    // statement on BARE itself needs BARE's.
    EXPECT_EQ(exec(callExecute, 4), 0) << message();
    EXPECT_EQ(exec(callExecute, 1), sqlcodes::packageMissing);
    EXPECT_NE(message().find("database BARE"), std::string::npos) << message();
    EXPECT_NE(wholeMessage().find("vbind FILE.bnd BARE"), std::string::npos) << wholeMessage();
}

TEST_F(ConnectionsTest, ConnectionsWithoutAsBelongToTheirThread) {
    ASSERT_EQ(connectAs("SAMPLE"), 0) << message();
    ASSERT_EQ(exec(callExecute, 1), 0) << message();
    int32_t seen = 0;
    std::thread([&] {
        struct sqlca area {};
        // The other thread has no current connection, and its own CONNECT
        // to the same database is a connection of its own.
        sqlastrt(programId, nullptr, &area);
        sqlacall(callExecute, 1, 0, 0, nullptr);
        sqlastop(nullptr);
        seen = area.sqlcode;
        EXPECT_EQ(sqlestrd(reinterpret_cast<const unsigned char*>("SAMPLE"), 'S', &area), 0);
        sqlastrt(programId, nullptr, &area);
        sqlacall(callDisconnectAll, 0, 0, 0, nullptr);
        sqlastop(nullptr);
    }).join();
    EXPECT_EQ(seen, sqlcodes::notConnected);
    EXPECT_EQ(commit(), 0) << message();
    EXPECT_EQ(count(*setup), 1);
}

#ifdef VANTOR_TEST_ON_POSTGRES
// One program on a PostgreSQL server and a SQLite file at once.
TEST_F(ConnectionsTest, OneProgramSpansPostgresqlAndSqlite) {
    db::Target file = target("local.db");
    file.alias = "LOCAL";
    auto local = seeded(file, true);
    ASSERT_EQ(connectAs("SAMPLE AS A"), 0) << message();  // PostgreSQL
    ASSERT_EQ(connectAs("LOCAL AS B"), 0) << message();   // SQLite
    EXPECT_EQ(exec(callExecute, 1), 0) << message();
    EXPECT_EQ(exec(callExecute, 4), 0) << message();
    EXPECT_EQ(exec(callExecute, 4), 0) << message();
    EXPECT_EQ(exec(callCommit, 2), 0) << message();  // A's work only
    EXPECT_EQ(rollback(), 0) << message();          // B's
    EXPECT_EQ(count(*setup), 2);
    EXPECT_EQ(count(*local), 0);
}
#endif

}  // namespace
}  // namespace vantor::runtime::testing
