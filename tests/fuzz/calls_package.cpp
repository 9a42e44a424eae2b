// The package of the run-time calls harness: a small program's statements
// compiled and stored through the services, as vprep would store them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calls_pool.h"
#include "interface/services.h"

namespace fuzz {
namespace {

// Separate from the harness's own ca, since each sits in an unnamed namespace. Each service call
// below reports through it, so a result has to be tested before the next call is made.
struct sqlca ca;
// Highest section number seen so far. The harness has a variable of the same name, which it sets
// from storeCallsPackage's return value.
unsigned lastSection = 0;

// Prepares a statement written with :name references the way the
// precompiler does (names blanked, one token per ':') and compiles it.
void compileForPackage(std::string text) {
    std::vector<TokenEntry> tokens;
    // Every colon counts as the start of a reference, even one inside a quoted literal, so a
    // statement added to the list must not hold a time such as '10:30:00'.
    for (std::size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        std::string name = text.substr(at + 1, end - at - 1);
        // Stays 0 when the name is neither in the pool nor sqldaName; pool ids start at 1, so 0
        // never stands for a pool variable.
        uint32_t id = 0;
        for (std::size_t i = 0; i < poolSize; ++i)
            if (name == pool[i].name) id = uint32_t(i + 1);
        if (name == sqldaName) id = uint32_t(sqldaId);
        // In "DELETE FROM t WHERE a = :a" the colon is at offset 24, so the token records 25. This
        // has to come before the blanking, which wipes the name but leaves the colon.
        tokens.push_back({id, uint32_t(at + 1)});
        // As many blanks as the name had letters: the text keeps its length, so offsets already
        // recorded stay right and the search can go on from at + 1.
        text.replace(at + 1, end - at - 1, std::string(end - at - 1, ' '));
    }
    TaskArray* tasks = makeServiceArray<TaskArray>(500);
    TokenArray* tokenArray = makeServiceArray<TokenArray>(300);
    // The copy checks no bound; the longest statements below have six references, well within the
    // 300 asked for.
    std::copy(tokens.begin(), tokens.end(), tokenArray->entries());
    tokenArray->used = uint32_t(tokens.size());
    uint16_t length = uint16_t(text.size());
    uint32_t line = 1;
    // Both start at 0 for each statement, so a compile that sets no section leaves lastSection as
    // it was.
    uint16_t section = 0, type = 0;
    unsigned char area = 0x80;
    sqlacmpl(&length, text.data(), &line, tasks, tokenArray, &section, &type, &area, &area, &area, nullptr, &ca);
    // Only negative codes stop the run; a warning lets the statement through. The text printed
    // below already has its names blanked and shows bare colons.
    if (ca.sqlcode < 0) {
        char message[256];
        sqlaintp_api(message, 255, 0, "sqlzk001.mo", &ca);
        std::fprintf(stderr, "calls fuzz: the package statement \"%s\" was refused: %s\n", text.c_str(), message);
        std::abort();
    }
    if (section > lastSection) lastSection = section;
    freeServiceArray(tasks);
    freeServiceArray(tokenArray);
}

}  // namespace

// The order matters: sqlainit opens the work and receives the caller's programId buffer, the
// variables are declared next, then the statements that refer to them are compiled, and sqlafini
// ends it. The harness passes a 40-byte buffer and later hands the same bytes to sqlastrt. Any
// failure aborts, so a return means the whole list was accepted.
unsigned storeCallsPackage(unsigned char* programId) {
    std::string source = "calls.sqc", alias = "SAMPLE";
    uint16_t sourceLength = uint16_t(source.size()), aliasLength = uint16_t(alias.size()), bindLength = 0;
    OptionArray* options = makeServiceArray<OptionArray>(10);
    options->entries()[0] = {1, 0};
    options->entries()[1] = {2, 1};
    options->entries()[2] = {3, 1};
    // Has to match the number of entries filled in above.
    options->used = 3;
    sqlainit(&sourceLength, source.data(), &aliasLength, alias.data(), nullptr, nullptr, &bindLength, "", options,
             programId, nullptr, &ca);
    freeServiceArray(options);
    if (ca.sqlcode < 0) std::abort();
    for (std::size_t i = 0; i < poolSize; ++i) {
        uint16_t nameLength = uint16_t(std::strlen(pool[i].name));
        uint16_t type = uint16_t(pool[i].sqlType), length = uint16_t(pool[i].length), location = 0;
        // Must be the same i + 1 that compileForPackage puts in its tokens, or a statement would
        // refer to another variable.
        int32_t id = int32_t(i + 1);
        sqlaahvr(&nameLength, pool[i].name, &type, &length, &id, &location, nullptr, &ca);
        if (ca.sqlcode != 0) std::abort();
    }
    {
        // The SQLDA is not a pool entry, so it is declared apart, with type 0 and length 0, the
        // same pair the harness passes to sqlasetv for it.
        uint16_t nameLength = uint16_t(std::strlen(sqldaName)), type = 0, length = 0, location = 0;
        int32_t id = sqldaId;
        sqlaahvr(&nameLength, sqldaName, &type, &length, &id, &location, nullptr, &ca);
        if (ca.sqlcode != 0) std::abort();
    }
    // Names after a colon must come from the pool or be sqldaName. No CONNECT text of the harness
    // makes a connection called nowhere, so that statement names one that is never there.
    const char* statements[] = {
        "SELECT a, name, price INTO :a, :name :ind, :price FROM t WHERE a = :small",
        "INSERT INTO t (a, name, price, d, tm) VALUES (:a, :name :ind, :price, :d, :tm)",
        "UPDATE t SET price = price + :f4, name = :fc WHERE a = :a",
        "DELETE FROM t WHERE a = :a",
        "DECLARE c CURSOR WITH HOLD FOR SELECT a, name, price, d, tm FROM t WHERE a > :small",
        "OPEN c",
        "FETCH c INTO :a, :name :ind, :price, :d, :tm",
        "CLOSE c",
        "SELECT count(*) INTO :small FROM t",
        "SELECT d, tm, name INTO :name, :fc, :one FROM t WHERE a = 1",
        "PREPARE s FROM :stmt",
        "EXECUTE s USING :a",
        "EXECUTE IMMEDIATE :stmt",
        "DECLARE dc CURSOR FOR s",
        "OPEN dc USING :a",
        "OPEN dc USING DESCRIPTOR :da",
        "FETCH dc INTO :a, :name :ind",
        "FETCH dc USING DESCRIPTOR :da",
        "CLOSE dc",
        "DESCRIBE s INTO :da",
        "EXECUTE s INTO :a, :name :ind USING :a",
        "EXECUTE s USING DESCRIPTOR :da",
        "FETCH c USING DESCRIPTOR :da",
        "DECLARE u CURSOR FOR SELECT a, name FROM t WHERE a > :small ORDER BY a FOR UPDATE OF name",
        "OPEN u",
        "FETCH u INTO :a, :name :ind",
        "UPDATE t SET name = :name WHERE CURRENT OF u",
        "DELETE FROM t WHERE CURRENT OF u",
        "CLOSE u",
        "DECLARE sc SCROLL CURSOR FOR SELECT a, name FROM t ORDER BY a",
        "OPEN sc",
        "FETCH PRIOR FROM sc INTO :a, :name :ind",
        "FETCH LAST FROM sc USING DESCRIPTOR :da",
        "FETCH ABSOLUTE :small FROM sc INTO :a, :name :ind",
        "FETCH RELATIVE -2 FROM sc INTO :a, :name :ind",
        "CLOSE sc",
        "COMMIT",
        "ROLLBACK",
        // Connections by name: ONE and TWO are made by the harness's
        // CONNECT texts (FIRST AS one, OTHER AS TWO).
        "SET CONNECTION one",
        "SET CONNECTION two",
        "AT one INSERT INTO t (a, name) VALUES (:a, :name :ind)",
        "AT two SELECT count(*) INTO :small FROM t",
        "AT two OPEN c",
        "AT two FETCH c INTO :a, :name :ind, :price, :d, :tm",
        "AT one CLOSE c",
        "AT two PREPARE s FROM :stmt",
        "AT one EXECUTE s USING :a",
        "AT two COMMIT",
        "AT one ROLLBACK",
        "AT nowhere DELETE FROM t WHERE a = :a",
        // SQL descriptors, by name and by a name held in :name.
        "ALLOCATE DESCRIPTOR d1 WITH MAX :small",
        "ALLOCATE DESCRIPTOR :name",
        "DEALLOCATE DESCRIPTOR d1",
        "DEALLOCATE DESCRIPTOR :name",
        "SET DESCRIPTOR d1 COUNT = :small",
        "SET DESCRIPTOR d1 VALUE :small TYPE = 4, DATA = :a",
        "SET DESCRIPTOR :name VALUE 1 DATA = 'text', INDICATOR = :small",
        "SET DESCRIPTOR d1 VALUE 2 DATA = :d, LENGTH = :big",
        "GET DESCRIPTOR d1 :a = COUNT",
        "GET DESCRIPTOR d1 VALUE :small :name = DATA, :a = TYPE, :small = INDICATOR, :price = RETURNED_LENGTH",
        "GET DESCRIPTOR :name VALUE 1 :d = DATA, :fc = NAME, :one = DATA, :f4 = OCTET_LENGTH",
        "DESCRIBE s INTO SQL DESCRIPTOR d1",
        "DESCRIBE INPUT s USING SQL DESCRIPTOR :name",
        "EXECUTE s USING SQL DESCRIPTOR d1",
        "EXECUTE s INTO SQL DESCRIPTOR :name USING SQL DESCRIPTOR d1",
        "OPEN dc USING SQL DESCRIPTOR d1",
        "FETCH dc INTO SQL DESCRIPTOR d1",
        "FETCH c INTO SQL DESCRIPTOR :name",
        "AT one GET DESCRIPTOR d1 :a = COUNT",
        // Literals among EXECUTE's values; a cursor FOR UPDATE into a
        // descriptor.
        "EXECUTE s USING 1, 'x', NULL, :a",
        "EXECUTE s INTO :a, :name :ind USING 2.5, :small",
        "FETCH u INTO SQL DESCRIPTOR d1",
        "DISCONNECT one",
        "DISCONNECT ALL",
    };
    for (const char* statement : statements) compileForPackage(statement);
    uint16_t save = 1;
    sqlafini(&save, nullptr, &ca);
    // Success is read from this warning field, not from sqlcode, and is the number 1, not the
    // character '1'. The harness copies the database file right after this function returns, so
    // the package must be stored by then.
    if (ca.sqlwarn[6] != 1) std::abort();
    // The harness takes a byte modulo this plus 2: with 5 it picks sections 0 to 6, one past the
    // last. A statement that raises the number therefore changes which section an existing input
    // selects.
    return lastSection;
}


}  // namespace fuzz
