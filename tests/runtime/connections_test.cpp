// Several connections at once: named with AS, switched with SET
// CONNECTION, named per statement with AT, disconnected one by one or all,
// each with its own transaction, cursors and package; and across backends.
#include "runtime_fixture.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "interface/code_table.h"
#include "interface/codes.h"
#include "runtime/connection_calls.h"

namespace vantor::runtime::testing {
namespace {

using Kind = db::SectionKind;

db::Section atSection(uint16_t number, const std::string& connection, uint16_t target) {
    db::Section s = section(number, Kind::At, std::to_string(target));
    s.cursorName = connection;
    return s;
}

// An at-section whose connection's name is held in a host variable: its
// one input, the first of the call's input descriptor.
db::Section heldAtSection(uint16_t number, uint16_t target) {
    db::Section s = section(number, Kind::At, std::to_string(target));
    s.inputs.push_back(hostVariable(460, 80));
    s.inputs.back().name = "conn";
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
                            atSection(9, "NOPE", 1),
                            heldAtSection(10, 0),  // SET CONNECTION :conn, DISCONNECT :conn
                            heldAtSection(11, 1),  // AT :conn INSERT
                            heldAtSection(12, 7),  // AT :conn SELECT count(*) INTO
                            section(13, Kind::Modify, "insert into t values ($1)", 1),
                            heldAtSection(14, 13)};  // AT :conn INSERT ... (:v)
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

    // A CONNECT whose alias or name is held in host variables, as the
    // generated code runs it: the values' call, then sqlestrd with a ':'
    // where each of them stands.
    int connectHeld(const char* text, const std::vector<Var>& values) {
        exec(callConnectValues, 0, values);
        return connect(text);
    }
    // SET CONNECTION, DISCONNECT and AT of a name held in `name`.
    int setHeld(char* name) { return exec(callSetConnection, 10, {charVar(name, 80)}); }
    int disconnectHeld(char* name) { return exec(callDisconnect, 10, {charVar(name, 80)}); }
    int insertAt(char* name) { return exec(callExecute, 11, {charVar(name, 80)}); }
    int countAt(char* name, int32_t& rows) { return exec(callExecute, 12, {charVar(name, 80)}, {intVar(rows)}); }
    int disconnectDefault() { return exec(callDisconnectDefault, 0); }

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
    // A, the latest connection still open, is current now.
    EXPECT_EQ(exec(callExecute, 1), 0) << message();
    EXPECT_EQ(exec(callExecute, 4), 0) << message();  // AT A
    EXPECT_EQ(exec(callDisconnectAll, 0), 0) << message();
    EXPECT_EQ(exec(callExecute, 4), sqlcodes::unknownConnection);
    EXPECT_EQ(exec(callExecute, 1), sqlcodes::notConnected);
    EXPECT_EQ(count(*setup), 0);
    EXPECT_EQ(count(*other), 0);
}

// After a disconnect of the current connection, the latest one the thread
// made that is still open is current, whichever form ended it; none is
// after the last.
TEST_F(ConnectionsTest, TheLatestConnectionStillOpenFollowsTheCurrentOne) {
    ASSERT_EQ(connectAs("SAMPLE AS A"), 0) << message();
    ASSERT_EQ(connectAs("OTHER AS B"), 0) << message();
    ASSERT_EQ(connectAs("SAMPLE AS C"), 0) << message();
    ASSERT_EQ(setConnection(2), 0) << message();  // A
    ASSERT_EQ(disconnect(), 0) << message();      // A ends: C, made last, is current
    char name[80] = "c";
    int32_t rows = -1;
    EXPECT_EQ(exec(callExecute, 1), 0) << message();
    EXPECT_EQ(countAt(name, rows), 0) << message();
    EXPECT_EQ(rows, 1);  // the row went to C
    std::strcpy(name, "C");
    EXPECT_EQ(disconnectHeld(name), 0) << message();  // C ends by name: B is current
    EXPECT_EQ(exec(callExecute, 1), 0) << message();
    EXPECT_EQ(commit(), 0) << message();
    EXPECT_EQ(count(*other), 1);
    EXPECT_EQ(disconnectNamed(3), 0) << message();  // DISCONNECT B: none is left
    EXPECT_EQ(exec(callExecute, 1), sqlcodes::notConnected);
    EXPECT_EQ(count(*setup), 0);
}

// Names held in host variables: any printable characters, blanks around
// them dropped, letter case ignored when they are compared, the spelling
// kept; an alias held in one names a database as a written one does.
TEST_F(ConnectionsTest, NamesAndAliasesHeldInHostVariables) {
    char target[80] = "other";
    char name[80] = "Connection: 3";
    ASSERT_EQ(connectHeld("SAMPLE AS :", {charVar(name, 80)}), 0) << message();
    ASSERT_EQ(connectHeld(":  AS :", {charVar(target, 80), charVar(name, 80)}), sqlcodes::connectionNameInUse);
    char second[16] = "second      ";  // a fixed 452 variable, blank padded
    ASSERT_EQ(connectHeld(":  AS :", {charVar(target, 80), fixedVar(second, 12)}), 0) << message();
    EXPECT_EQ(exec(callExecute, 1), 0) << message();  // on SECOND, current now
    char spelled[80] = "  CONNECTION: 3 ";
    EXPECT_EQ(insertAt(spelled), 0) << message();
    int32_t v = 5;
    EXPECT_EQ(exec(callExecute, 14, {charVar(spelled, 80), intVar(v)}), 0) << message();  // AT :conn ... (:v)
    EXPECT_EQ(exec(callDeallocateAll, 10, {charVar(spelled, 80)}), 0) << message();       // AT :conn DEALLOCATE ALL
    EXPECT_EQ(setHeld(spelled), 0) << message();
    EXPECT_EQ(commit(), 0) << message();  // the first connection's two rows
    EXPECT_EQ(scalar("select count(*) from t where a = 5"), 1);
    EXPECT_EQ(count(*setup), 2);
    // Its spelling, as the warning of its disconnect shows it.
    EXPECT_EQ(exec(callExecute, 1), 0) << message();
    EXPECT_EQ(disconnectHeld(name), 0) << message();
    EXPECT_EQ(message(), "connection Connection: 3 disconnected: transaction rolled back");
    // The alias alone, as CONNECT TO :target: named by the alias.
    char sample[80] = "sample";
    EXPECT_EQ(connectHeld(":", {charVar(sample, 80)}), 0) << message();
    char byAlias[80] = "SAMPLE";
    EXPECT_EQ(insertAt(byAlias), 0) << message();
    EXPECT_EQ(commit(), 0) << message();
    EXPECT_EQ(count(*setup), 3);
    EXPECT_EQ(exec(callDisconnectAll, 0), 0) << message();
    EXPECT_EQ(count(*other), 0);  // SECOND's row, rolled back
}

TEST_F(ConnectionsTest, HeldNamesThatCannotBeUsedAreRefusedAndChangeNothing) {
    ASSERT_EQ(connectAs("SAMPLE AS A"), 0) << message();
    ASSERT_EQ(exec(callExecute, 1), 0) << message();
    const std::string longest(longestHeldName, 'n');
    struct Case {
        const char* what;
        std::string name;
        int32_t code;
        const char* words;
    };
    const std::vector<Case> cases = {
        {"empty", "", sqlcodes::invalidCallArgument, "is empty"},
        {"blanks only", "   ", sqlcodes::invalidCallArgument, "is empty"},
        {"one byte too long", longest + "n", sqlcodes::invalidCallArgument, "at most 64"},
        {"a control character", "a\tb", sqlcodes::invalidCallArgument, "control character (0x09)"},
        {"naming no connection", "nope", sqlcodes::unknownConnection, "no connection is named nope"},
        {"the longest, naming no connection", longest, sqlcodes::unknownConnection, "no connection is named"},
    };
    char name[80];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::snprintf(name, sizeof name, "%s", c.name.c_str());
        EXPECT_EQ(setHeld(name), c.code) << message();
        EXPECT_NE(wholeMessage().find(c.words), std::string::npos) << wholeMessage();
        EXPECT_EQ(disconnectHeld(name), c.code) << message();
        EXPECT_EQ(insertAt(name), c.code) << message();
        // CONNECT ... AS :name refuses the same names at its values' call
        // and at sqlestrd; one that names no connection is a new name.
        if (c.code != sqlcodes::invalidCallArgument) continue;
        EXPECT_EQ(exec(callConnectValues, 0, {charVar(name, 80)}), c.code) << message();
        EXPECT_EQ(connect("OTHER AS :"), c.code) << message();
    }
    // sqlestrd with a ':' that no call filled.
    EXPECT_EQ(connect("OTHER AS :"), sqlcodes::invalidCall);
    EXPECT_NE(message().find("not handed over"), std::string::npos) << message();
    // A held alias is checked as a written one.
    char alias[80] = "no such";
    EXPECT_EQ(connectHeld(":", {charVar(alias, 80)}), sqlcodes::databaseNotFound) << message();
    // Nothing changed: A is current, with its row.
    EXPECT_EQ(commit(), 0) << message();
    EXPECT_EQ(count(*setup), 1);
    EXPECT_EQ(count(*other), 0);
}

// DISCONNECT DEFAULT ends the latest connection the thread made without
// AS; without one, -843 and nothing ends.
TEST_F(ConnectionsTest, DisconnectDefaultEndsTheConnectionMadeWithoutAs) {
    ASSERT_EQ(connectAs("OTHER AS B"), 0) << message();
    EXPECT_EQ(disconnectDefault(), sqlcodes::unknownConnection);
    EXPECT_EQ(std::string(ca.sqlstate, 5), "08003");
    ASSERT_EQ(connectAs("SAMPLE"), 0) << message();
    ASSERT_EQ(exec(callExecute, 1), 0) << message();
    ASSERT_EQ(setConnection(3), 0) << message();  // B
    EXPECT_EQ(disconnectDefault(), 0) << message();
    EXPECT_EQ(ca.sqlwarn[0], 'W');  // SAMPLE's row rolled back
    EXPECT_EQ(disconnectDefault(), sqlcodes::unknownConnection);
    EXPECT_EQ(exec(callExecute, 1), 0) << message();  // B is still current
    EXPECT_EQ(commit(), 0) << message();
    EXPECT_EQ(count(*setup), 0);
    EXPECT_EQ(count(*other), 1);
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
