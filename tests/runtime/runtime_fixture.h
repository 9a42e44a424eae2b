// A database made per test, a package stored in it, and the call sequences
// that generated code makes, so that tests read like the programs they
// stand for.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/package.h"
#include "tests/db/temp_database.h"
#include "runtime/include/sqlaprep.h"
#include "runtime/include/sqlenv.h"
#ifdef VANTOR_TEST_ON_POSTGRES
#include "tests/support/pg_database.h"
#endif

namespace vantor::runtime::testing {

// A host variable as a statement hands it to sqlasetv.
struct Var {
    int sqlType;
    int length;
    void* address;
    int16_t* indicator = nullptr;
};

inline Var intVar(int32_t& v, int16_t* ind = nullptr) { return {496, 4, &v, ind}; }
inline Var shortVar(int16_t& v, int16_t* ind = nullptr) { return {500, 2, &v, ind}; }
inline Var doubleVar(double& v, int16_t* ind = nullptr) { return {480, 8, &v, ind}; }
inline Var charVar(char* v, int length, int16_t* ind = nullptr) { return {460, length, v, ind}; }
inline Var fixedVar(char* v, int length, int16_t* ind = nullptr) { return {452, length, v, ind}; }

inline db::HostVariable hostVariable(int sqlType, int length, bool indicator = false) {
    db::HostVariable v;
    v.name = "v";
    v.sqlType = uint16_t(sqlType);
    v.length = uint16_t(length);
    v.hasIndicator = indicator;
    return v;
}

inline db::Section section(uint16_t number, db::SectionKind kind, std::string sql, size_t inputs = 0,
                           size_t outputs = 0) {
    db::Section s;
    s.number = number;
    s.kind = kind;
    s.sql = std::move(sql);
    s.statement = s.sql;
    s.sourceLine = number * 10u;
    s.inputs.assign(inputs, hostVariable(496, 4));
    s.outputs.assign(outputs, hostVariable(496, 4));
    return s;
}

inline db::Section cursorSection(uint16_t number, std::string name, std::string sql, bool withHold = false,
                                 size_t inputs = 0) {
    db::Section s = section(number, db::SectionKind::Cursor, std::move(sql), inputs);
    s.cursorName = std::move(name);
    s.withHold = withHold;
    return s;
}

using db::testing::TempFolder;

// A test with database SAMPLE (sample.db in a fresh folder that
// VANTOR_DB_PATH names, or built for PostgreSQL a fresh database on the
// test server that VANTOR_DB_SAMPLE names) and a program PROG whose
// package it stores.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VANTOR_DB_PATH", folder.path().c_str(), 1);
        unsetenv("VANTOR_DB_SAMPLE");
#ifdef VANTOR_TEST_ON_POSTGRES
        VANTOR_NEED_POSTGRES();
        server = std::make_unique<vantor::testing::PgDatabase>();
        ASSERT_TRUE(server->ok()) << server->error();
        setenv("VANTOR_DB_SAMPLE", server->uri().c_str(), 1);
#endif
        auto opened = db::openOrCreate(target());
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        setup = std::move(*opened);
#ifdef VANTOR_TEST_ON_POSTGRES
        // The tests read results back with SQLite's group_concat.
        run("CREATE FUNCTION concat_step(text, anyelement) RETURNS text LANGUAGE sql IMMUTABLE AS "
            "$$ SELECT CASE WHEN $2 IS NULL THEN $1 WHEN $1 IS NULL THEN $2::text ELSE $1 || ',' || $2::text END $$;"
            "CREATE AGGREGATE group_concat(anyelement) (sfunc = concat_step, stype = text)");
#endif
        setProgram("PROG", "0123456789abcdef");
        package.programName = "PROG";
        package.token = "0123456789abcdef";
    }

    void TearDown() override {
        // Every connection the test made, not only the current one.
        struct sqlca area;
        sqlastrt(programId, nullptr, &area);
        sqlacall(52, 0, 0, 0, nullptr);
        sqlastop(nullptr);
        sqlestpd(&area);
    }

    db::Target target(const std::string& file = "sample.db") const {
#ifdef VANTOR_TEST_ON_POSTGRES
        if (file == "sample.db") return server->target("SAMPLE");
#endif
        db::Target t;
        t.alias = "SAMPLE";
        t.location = (folder.path() / file).string();
        return t;
    }

    void run(const std::string& sql) {
        db::Status status = setup->execute(sql);
        ASSERT_TRUE(status.ok()) << sql << ": " << status.error().message;
    }

    // The integer a query on the setup connection gives; -999 when none.
    int64_t scalar(const std::string& sql) {
        auto statement = setup->prepare(sql);
        if (!statement.ok()) return -999;
        auto row = (*statement)->step();
        if (!row.ok() || !*row || (*statement)->isNull(0)) return -999;
        return (*statement)->integer(0);
    }

    std::string text(const std::string& sql) {
        auto statement = setup->prepare(sql);
        if (!statement.ok()) return "<error>";
        auto row = (*statement)->step();
        if (!row.ok() || !*row) return "<none>";
        if ((*statement)->isNull(0)) return "<null>";
        return std::string((*statement)->text(0));
    }

    void store() {
        db::Status status = db::storePackage(*setup, package);
        ASSERT_TRUE(status.ok()) << status.error().message;
    }

    // The program identifier: "VP01", the name blank padded to 20, the token.
    void setProgram(const std::string& name, const std::string& token) {
        std::memset(programId, ' ', 40);
        std::memcpy(programId, "VP01", 4);
        std::memcpy(programId + 4, name.data(), std::min<size_t>(name.size(), 20));
        std::memcpy(programId + 24, token.data(), std::min<size_t>(token.size(), 16));
    }

    int connect(const char* alias = "SAMPLE", char mode = 'S', struct sqlca* area = nullptr) {
        return sqlestrd(reinterpret_cast<const unsigned char*>(alias), mode, area != nullptr ? area : &ca);
    }
    int disconnect(struct sqlca* area = nullptr) { return sqlestpd(area != nullptr ? area : &ca); }

    // One statement as the generated code runs it: start, the input and
    // output descriptors with their variables, the call, stop.
    int exec(unsigned callType, int sectionNumber, const std::vector<Var>& in = {},
             const std::vector<Var>& out = {}) {
        sqlastrt(programId, nullptr, &ca);
        const int inId = in.empty() ? 0 : describe(in, sectionNumber, 2 * sectionNumber + 1);
        const int outId = out.empty() ? 0 : describe(out, sectionNumber, 2 * sectionNumber + 2);
        sqlacall(callType, sectionNumber, inId, outId, nullptr);
        sqlastop(nullptr);
        return ca.sqlcode;
    }

    // A dynamic statement: its text, then the call.
    int execText(unsigned callType, int sectionNumber, const char* statementText, const std::vector<Var>& in = {}) {
        sqlastrt(programId, nullptr, &ca);
        sqlasets(std::strlen(statementText), statementText, nullptr);
        const int inId = in.empty() ? 0 : describe(in, sectionNumber, 2 * sectionNumber + 1);
        sqlacall(callType, sectionNumber, inId, 0, nullptr);
        sqlastop(nullptr);
        return ca.sqlcode;
    }

    int commit() { return exec(21, 0); }
    int rollback() { return exec(22, 0); }

    std::string message() const { return std::string(ca.sqlerrmc, size_t(std::max<int16_t>(ca.sqlerrml, 0))); }

    TempFolder folder;
#ifdef VANTOR_TEST_ON_POSTGRES
    std::unique_ptr<vantor::testing::PgDatabase> server;
#endif
    std::unique_ptr<db::Connection> setup;
    db::Package package;
    // At an address of its own in every test: the run-time knows a program
    // by its identifier's address and bytes, and keeps what it learnt of it
    // (which sections run on which connection) for the process.  Tests
    // share PROG's bytes, not their packages.
    unsigned char* programId = freshProgramId();
    struct sqlca ca {};

private:
    static unsigned char* freshProgramId() {
        static unsigned char identifiers[4096][40];
        static size_t next = 0;
        return identifiers[next++ % 4096];
    }
    // Each section's input and output descriptors by the same ids every
    // time, as generated code has them: a statement run again finds what its
    // last run found (the prepared path) unless its variables changed.
    int describe(const std::vector<Var>& vars, int sectionNumber, int id) {
        sqlaaloc(id, int(vars.size()), sectionNumber, nullptr);
        for (size_t i = 0; i < vars.size(); ++i)
            sqlasetv(id, int(i), vars[i].sqlType, vars[i].length, vars[i].address, vars[i].indicator, nullptr);
        return id;
    }
};

}  // namespace vantor::runtime::testing
