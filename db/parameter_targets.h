// What each parameter marker ($n) of a statement's text meets, read from
// the text alone: the column it is stored into (an INSERT's column list,
// or the table's columns in order, against its VALUES rows; an UPDATE's SET
// assignments), the column it is compared with (`column = $n`, `$n <
// t.column`, `column IN ($n, ...)`, `column BETWEEN $n AND $m`, LIKE), or
// the type it is cast to (`CAST($n AS type)`).  Only a marker that stands
// alone as the value counts: an expression around it decides its own type.
//
// The services read a change's stored-into columns with it (the warning
// for decimals kept as doubles), and a backend whose statements give their
// parameters no types (SQLite) describes them from what it finds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantor::db {

// The tables a statement reads or writes, as it names them: the last part
// of a qualified name, the name as written and the alias it is given.
struct NamedTable {
    std::string name;
    std::string written;
    std::string alias;
};

// What one marker meets.
struct ParameterTarget {
    enum class Kind { None, Column, Cast };
    Kind kind = Kind::None;
    int input = 0;  // the marker's number, from 1
    // Column: by name in `table` (empty: any of the statement's tables, in
    // order), or by position (from 0) in the table an INSERT names no
    // columns of.
    std::string table;
    std::string column;
    int position = -1;
    bool stored = false;  // stored into the column (INSERT, UPDATE SET), not compared with it
    std::string type;     // Cast: the type as written
};

struct ParameterTargets {
    std::vector<NamedTable> tables;  // in text order; an INSERT's or UPDATE's table first
    std::vector<ParameterTarget> targets;
};

ParameterTargets parameterTargets(std::string_view sql);

}  // namespace vantor::db
