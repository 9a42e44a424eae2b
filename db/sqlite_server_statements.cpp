// What SQLite answers to the statements that only a database server's
// sessions have: session settings (SET, RESET, SHOW, SET TRANSACTION),
// two-phase commit and COPY to the program's output.  The services refuse
// them at precompile time with these reasons; the calls fail alike, should
// anything reach them.
#include "db/sqlite_connection.h"
#include "db/sqlite_errors.h"

namespace vantor::db::sqlite {

std::string SqliteConnection::whyNoSessionSettings() const {
    return "session settings are PostgreSQL's, and this database is SQLite, which has none: SQLite's own settings "
           "are PRAGMA statements (run them with EXECUTE IMMEDIATE), or point the alias at PostgreSQL";
}

Status SqliteConnection::trySetting(std::string_view) {
    return layerError(ErrorKind::Other, "0A000", whyNoSessionSettings());
}

std::string SqliteConnection::settingFromParameter(std::string_view, bool) const { return {}; }

std::string SqliteConnection::whyNoTwoPhaseCommit() const {
    return "two-phase commit is PostgreSQL's, and this database is SQLite, which has none: end the transaction "
           "with COMMIT or ROLLBACK, or point the alias at PostgreSQL";
}

Status SqliteConnection::prepareTransaction(std::string_view) {
    return layerError(ErrorKind::Other, "0A000", whyNoTwoPhaseCommit());
}

Status SqliteConnection::finishPrepared(std::string_view, bool) {
    return layerError(ErrorKind::Other, "0A000", whyNoTwoPhaseCommit());
}

std::string SqliteConnection::whyNoCopy() const {
    return "COPY is PostgreSQL's, and this database is SQLite, which has none: read the rows with a cursor and "
           "print them, or point the alias at PostgreSQL";
}

Result<int64_t> SqliteConnection::copyToOutput(std::string_view, const CopyWriter&) {
    return layerError(ErrorKind::Other, "0A000", whyNoCopy());
}

}  // namespace vantor::db::sqlite
