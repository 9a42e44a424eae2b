// The package of the cluster tests' program, CLUSTER: what the test stores
// on the primary and what cluster_program runs, section by section.
#pragma once

#include <string>

#include "db/package.h"

namespace vantor::cluster {

constexpr const char* programName = "CLUSTER";
constexpr const char* token = "c1a5e7c1a5e70001";

enum Section : uint16_t {
    insertRow = 1,     // insert into rows values (:program, :seq)
    countOwn = 2,      // select count(*) from rows where program = :program
    ownRows = 3,       // cursor C1 over the program's rows
    countRow = 4,      // select count(*) from rows where program = :program and seq = :seq
    countAll = 5,      // select count(*) from rows
};

constexpr const char* schema = "CREATE TABLE rows (program INTEGER, seq INTEGER, PRIMARY KEY (program, seq))";

inline db::HostVariable integer() {
    db::HostVariable v;
    v.name = "v";
    v.sqlType = 496;
    v.length = 4;
    return v;
}

inline db::Section section(uint16_t number, db::SectionKind kind, std::string sql, size_t inputs, size_t outputs) {
    db::Section s;
    s.number = number;
    s.kind = kind;
    s.sql = sql;
    s.statement = std::move(sql);
    s.sourceLine = number * 10u;
    s.inputs.assign(inputs, integer());
    s.outputs.assign(outputs, integer());
    return s;
}

inline db::Package package() {
    db::Package p;
    p.programName = programName;
    p.token = token;
    p.createdAt = db::packageTimeNow();
    p.sections = {
        section(insertRow, db::SectionKind::Modify, "insert into rows values ($1, $2)", 2, 0),
        section(countOwn, db::SectionKind::Query, "select count(*) from rows where program = $1", 1, 1),
        section(ownRows, db::SectionKind::Cursor, "select seq from rows where program = $1 order by seq", 1, 0),
        section(countRow, db::SectionKind::Query, "select count(*) from rows where program = $1 and seq = $2", 2, 1),
        section(countAll, db::SectionKind::Query, "select count(*) from rows", 0, 1),
    };
    p.sections[2].cursorName = "C1";
    return p;
}

}  // namespace vantor::cluster
