// The generator of the precompile benchmark's program: see generate.h.
#include "bench/precompile/generate.h"

#include <sstream>

namespace vantor::bench {

namespace {

// The ten statement kinds divide evenly into twenty tables, so a table meets one kind only: t3 and
// t13 get the DELETEs.
constexpr int tableCount = 20;
// Makes 300 variables. Later units use the groups again: unit 63 takes group 3.
constexpr int variableGroups = 60;  // five host variables each

}  // namespace

// Builds the source, the schema and the lists from the line count alone, so equal counts give
// equal programs. The lists are filled in the same pass as the text, which keeps them in step with
// it.
GeneratedProgram generateProgram(int lines) {
    GeneratedProgram program;
    std::ostringstream schema;
    for (int t = 0; t < tableCount; ++t)
        schema << "CREATE TABLE t" << t
               << " (id INTEGER PRIMARY KEY, name VARCHAR(30), qty INTEGER, price REAL, made DATE);\n";
    program.schema = schema.str();

    std::ostringstream out;
    int written = 0;
    // Counts one line per call, so the text must hold no newline of its own, or written falls
    // behind the real count.
    auto line = [&](const std::string& text) {
        out << text << '\n';
        ++written;
    };
    line("// Generated for the precompile benchmark.");
    line("#include <cstdio>");
    line("EXEC SQL INCLUDE SQLCA;");
    line("EXEC SQL BEGIN DECLARE SECTION;");
    for (int g = 0; g < variableGroups; ++g) {
        std::string n = std::to_string(g);
        line("int id" + n + ";");
        line("char name" + n + "[31];");
        line("int qty" + n + ";");
        line("double price" + n + ";");
        line("short ind" + n + ";");
        // Type and length must fit the declaration written just above, and the order must stay
        // that of the source, as a variable's id is later taken from its position.
        program.variables.push_back({"id" + n, 496, 4});
        program.variables.push_back({"name" + n, 460, 31});
        program.variables.push_back({"qty" + n, 496, 4});
        program.variables.push_back({"price" + n, 480, 8});
        program.variables.push_back({"ind" + n, 500, 2});
    }
    line("EXEC SQL END DECLARE SECTION;");

    // Ten lines per unit, each with one statement; the kinds cycle so that
    // six in ten make a section SQLite has to prepare.
    for (int unit = 0; written + 10 <= lines; ++unit) {
        std::string g = std::to_string(unit % variableGroups);
        std::string t = "t" + std::to_string(unit % tableCount);
        // Units 14 to 17 share c1, so DECLARE, OPEN, FETCH and CLOSE of one group of ten work on
        // the same cursor.
        std::string cursor = "c" + std::to_string(unit / 10);
        std::string statement, sql;
        switch (unit % 10) {
        case 0:
            statement = "SELECT name, qty, price INTO :name" + g + ", :qty" + g + ", :price" + g + " :ind" + g +
                        " FROM " + t + " WHERE id = :id" + g;
            // INTO and its variables are outputs and drop out; the input variables become $1, $2
            // and so on in order of appearance.
            sql = "SELECT name, qty, price FROM " + t + " WHERE id = $1";
            break;
        case 1:
            statement = "INSERT INTO " + t + " (id, name, qty, price) VALUES (:id" + g + ", :name" + g + ", :qty" +
                        g + ", :price" + g + ")";
            sql = "INSERT INTO " + t + " (id, name, qty, price) VALUES ($1, $2, $3, $4)";
            break;
        case 2:
            statement = "UPDATE " + t + " SET qty = qty + :qty" + g + " WHERE id = :id" + g;
            sql = "UPDATE " + t + " SET qty = qty + $1 WHERE id = $2";
            break;
        case 3:
            statement = "DELETE FROM " + t + " WHERE id = :id" + g + " AND qty < :qty" + g;
            sql = "DELETE FROM " + t + " WHERE id = $1 AND qty < $2";
            break;
        case 4:
            statement = "DECLARE " + cursor + " CURSOR FOR SELECT id, name FROM " + t + " WHERE qty > :qty" + g;
            sql = "SELECT id, name FROM " + t + " WHERE qty > $1";
            break;
        // OPEN, FETCH, CLOSE and COMMIT leave sql empty and so do not enter floorSql.
        case 5: statement = "OPEN " + cursor; break;
        case 6: statement = "FETCH " + cursor + " INTO :id" + g + ", :name" + g; break;
        case 7: statement = "CLOSE " + cursor; break;
        case 8:
            statement = "SELECT COUNT(*) INTO :qty" + g + " FROM " + t + " WHERE price > :price" + g;
            sql = "SELECT COUNT(*) FROM " + t + " WHERE price > $1";
            break;
        default: statement = "COMMIT"; break;
        }
        std::string u = std::to_string(unit);
        line("// unit " + u);
        line("static int unit" + u + "() {");
        line("    int status = 0;");
        line("    EXEC SQL " + statement + ";");
        line("    if (sqlca.sqlcode < 0) {");
        line("        status = sqlca.sqlcode;");
        line("    }");
        line("    return status;");
        line("}");
        line("");
        // Holds all kinds, floorSql just those with SQL: 969 statements against 582.
        program.statements.push_back(statement);
        if (!sql.empty()) program.floorSql.push_back(sql);
    }
    while (written < lines - 1) line("");
    line("int main() { return 0; }");
    program.source = out.str();
    // The count really written; a request for 100 lines gives 306, the head and main.
    program.lines = written;
    return program;
}

}  // namespace vantor::bench
