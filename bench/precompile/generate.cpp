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

std::string schemaText() {
    std::ostringstream schema;
    for (int t = 0; t < tableCount; ++t)
        schema << "CREATE TABLE t" << t
               << " (id INTEGER PRIMARY KEY, name VARCHAR(30), qty INTEGER, price REAL, made DATE);\n";
    return schema.str();
}

// One group of host variables, numbered `n`, declared and recorded; the
// functions program's groups have a text variable as well.
template <class Line>
void declareGroup(Line& line, GeneratedProgram& program, const std::string& n, bool withText) {
    line("int id" + n + ";");
    line("char name" + n + "[31];");
    line("int qty" + n + ";");
    line("double price" + n + ";");
    line("short ind" + n + ";");
    if (withText) line("char text" + n + "[120];");
    program.variables.push_back({"id" + n, 496, 4});
    program.variables.push_back({"name" + n, 460, 31});
    program.variables.push_back({"qty" + n, 496, 4});
    program.variables.push_back({"price" + n, 480, 8});
    program.variables.push_back({"ind" + n, 500, 2});
    if (withText) program.variables.push_back({"text" + n, 460, 120});
}

// A generated program's text, written a line at a time.
struct ProgramText {
    std::ostringstream out;
    int written = 0;
    void operator()(const std::string& text) {
        out << text << '\n';
        ++written;
    }
};

// The program's first lines: its title, the includes and one declare
// section of `groups` groups of host variables.
void beginProgram(ProgramText& line, GeneratedProgram& program, const std::string& title, int groups,
                  bool withText) {
    program.schema = schemaText();
    line(title);
    line("#include <cstdio>");
    line("EXEC SQL INCLUDE SQLCA;");
    line("EXEC SQL BEGIN DECLARE SECTION;");
    for (int g = 0; g < groups; ++g) declareGroup(line, program, std::to_string(g), withText);
    line("EXEC SQL END DECLARE SECTION;");
}

// Its last lines: blank ones up to `lines` less one, then main.
void endProgram(ProgramText& line, GeneratedProgram& program, int lines) {
    while (line.written < lines - 1) line("");
    line("int main() { return 0; }");
    program.source = line.out.str();
    program.lines = line.written;
}

}  // namespace

GeneratedProgram generateProgram(int lines) {
    GeneratedProgram program;
    ProgramText line;
    const int& written = line.written;
    beginProgram(line, program, "// Generated for the precompile benchmark.", variableGroups, false);

    // Ten lines per unit, each with one statement; the kinds cycle so that
    // six in ten make a section SQLite has to prepare.
    for (int unit = 0; written + 10 <= lines; ++unit) {
        std::string g = std::to_string(unit % variableGroups);
        std::string t = "t" + std::to_string(unit % tableCount);
        std::string cursor = "c" + std::to_string(unit / 10);
        std::string statement, sql;
        switch (unit % 10) {
        case 0:
            statement = "SELECT name, qty, price INTO :name" + g + ", :qty" + g + ", :price" + g + " :ind" + g +
                        " FROM " + t + " WHERE id = :id" + g;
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
        program.statements.push_back(statement);
        if (!sql.empty()) program.floorSql.push_back(sql);
    }
    endProgram(line, program, lines);
    return program;
}

namespace {

constexpr int functionGroups = 50;  // six host variables each: 300 in one declare section
constexpr int functionLines = 100;

}  // namespace

GeneratedProgram generateFunctionsProgram(int lines) {
    GeneratedProgram program;
    ProgramText line;
    const int& written = line.written;
    beginProgram(line, program, "// Generated for the precompile benchmark: the functions program.", functionGroups,
                 true);

    for (int unit = 0; written + functionLines + 1 <= lines; ++unit) {
        int start = written;
        std::string g = std::to_string(unit % functionGroups);
        std::string t = "t" + std::to_string(unit % tableCount);
        std::string u = std::to_string(unit);
        std::string id = ":id" + g, name = ":name" + g, qty = ":qty" + g, price = ":price" + g,
                    ind = ":ind" + g, text = ":text" + g;
        // The SELECT INTO and the cursor are the function's own (a constant
        // of its number in them), as most statements of a real program are;
        // the others recur, as the first program's do.
        // Each statement as its lines (the first after EXEC SQL, the last
        // ending in ';'), as the services get it (lines joined, comments
        // kept), and as SQLite prepares it for the floor.
        auto statement = [&](const std::vector<std::string>& parts, const std::string& sql) {
            std::string joined;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                line((i == 0 ? "    EXEC SQL " : "        ") + parts[i] + (i + 1 == parts.size() ? ";" : ""));
                joined += (i == 0 ? "" : "\n") + parts[i];
            }
            line("    if (sqlca.sqlcode < 0) status = sqlca.sqlcode;");
            program.statements.push_back(joined);
            if (!sql.empty()) program.floorSql.push_back(sql);
        };
        line("// function " + u);
        line("static int function" + u + "() {");
        line("    int status = 0;");
        statement({"SELECT name, qty, price  /* the row of this function's id */",
                   "INTO " + name + " " + ind + ", " + qty + ", " + price, "FROM " + t, "WHERE id = " + id + " AND qty <= " + u},
                  "SELECT name, qty, price FROM " + t + " WHERE id = $1 AND qty <= " + u);
        statement({"INSERT INTO " + t + " (id, name, qty, price)  /* a new row */",
                   "VALUES (" + id + ", " + name + " " + ind + ", " + qty + ", " + price + ")"},
                  "INSERT INTO " + t + " (id, name, qty, price) VALUES ($1, $2, $3, $4)");
        statement({"UPDATE " + t, "SET qty = qty + " + qty + ",  /* add to the quantity */", "price = " + price,
                   "WHERE id = " + id + " AND made < '2026-01-01'"},
                  "UPDATE " + t + " SET qty = qty + $1, price = $2 WHERE id = $3 AND made < '2026-01-01'");
        statement({"DELETE FROM " + t, "WHERE id = " + id + " AND qty < " + qty + "  /* sold out */"},
                  "DELETE FROM " + t + " WHERE id = $1 AND qty < $2");
        statement({"DECLARE c" + u + " CURSOR FOR", "SELECT id, name, price FROM " + t + "  /* in stock */",
                   "WHERE qty > " + qty + " AND price < " + u},
                  "SELECT id, name, price FROM " + t + " WHERE qty > $1 AND price < " + u);
        statement({"OPEN c" + u}, "");
        statement({"FETCH c" + u, "INTO " + id + ", " + name + " " + ind + ", " + price}, "");
        statement({"CLOSE c" + u}, "");
        statement({unit % 2 == 0 ? "COMMIT" : "ROLLBACK"}, "");
        if (unit % 2 == 0) {
            statement({"PREPARE s" + u + " FROM " + text}, "");
            statement({"EXECUTE s" + u + " USING " + id}, "");
        } else {
            statement({"EXECUTE IMMEDIATE " + text}, "");
        }
        line("    return status;");
        while (written < start + functionLines - 1) line("");
        line("}");
    }
    endProgram(line, program, lines);
    return program;
}

}  // namespace vantor::bench
