// Prepared statements on PostgreSQL: binding, running and reading rows.
#include "db/postgres_statement.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace vantor::db::pg {

namespace {

// The words of a statement, upper-cased, outside quotes and comments.
std::vector<std::string> wordsOf(std::string_view sql) {
    std::vector<std::string> words;
    std::string word;
    char quote = 0;
    for (size_t i = 0; i <= sql.size(); ++i) {
        char c = i < sql.size() ? sql[i] : ' ';
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end;
        } else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') {
            word += char(std::toupper(static_cast<unsigned char>(c)));
            continue;
        }
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
    }
    return words;
}

// The rows a statement inserted, updated or deleted.  The server counts the
// rows of a query (and of SELECT INTO, FETCH, COPY) in the same field, so
// only the data-changing commands are read from it; everything else changed
// nothing.
int64_t changedRows(const PGresult* result) {
    std::string_view command = PQcmdStatus(const_cast<PGresult*>(result));
    bool changing = false;
    for (std::string_view verb : {"INSERT ", "UPDATE ", "DELETE ", "MERGE "})
        changing = changing || command.substr(0, verb.size()) == verb;
    if (!changing) return 0;
    const char* tuples = PQcmdTuples(const_cast<PGresult*>(result));
    return tuples != nullptr && *tuples ? std::atoll(tuples) : 0;
}

}  // namespace

bool readOnlyText(std::string_view sql) {
    std::string first = firstKeyword(sql);
    if (first != "SELECT" && first != "VALUES" && first != "TABLE" && first != "WITH" && first != "SHOW" &&
        first != "EXPLAIN")
        return false;
    std::vector<std::string> words = wordsOf(sql);
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Row locks (FOR UPDATE, FOR SHARE, ...) and data-changing parts of
        // a WITH or an EXPLAIN ANALYZE change the database.
        if (word == "FOR" && i + 1 < words.size() &&
            (words[i + 1] == "UPDATE" || words[i + 1] == "SHARE" || words[i + 1] == "NO" || words[i + 1] == "KEY"))
            return false;
        // set_config changes the session: a failure after it must not go
        // back to a savepoint set before it.
        if (word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "MERGE" || word == "ANALYZE" ||
            word == "INTO" || word == "SET_CONFIG")
            return false;
    }
    return true;
}

PgStatement::PgStatement(std::shared_ptr<PgSession> session, std::string name, std::string sql,
                         const PGresult* description)
    : session_(std::move(session)), name_(std::move(name)), sql_(std::move(sql)) {
    std::vector<Oid> types;
    for (int i = 0; i < PQnparams(description); ++i) types.push_back(PQparamtype(description, i));
    parameters_.resize(types);
    bool binary = true;
    for (int i = 0; i < PQnfields(description); ++i) {
        Column column{PQfname(description, i), PQftype(description, i), PQfmod(description, i),
                      PQftable(description, i), PQftablecol(description, i)};
        binary = binary && readsBinary(column.type);
        columns_.push_back(std::move(column));
    }
    resultFormat_ = binary ? 1 : 0;
    readOnly_ = readOnlyText(sql_);
}

PgStatement::~PgStatement() {
    // The server keeps a prepared statement until the session ends; one
    // that is not needed any more is dropped now.  Nothing is reported: a
    // lost connection has dropped it already.
    if (!name_.empty() && session_->open()) (void)session_->run("DEALLOCATE " + name_, PgSession::Effect::Read);
}

ParameterInfo PgStatement::parameter(int number) const {
    ParameterInfo info;
    if (number < 1 || number > parameters_.count()) return info;
    Oid type = parameters_.types()[number - 1];
    info.type = typeClassOf(type);
    info.declaredType = session_->typeName(type, -1);
    return info;
}

ColumnInfo PgStatement::column(int column) const {
    ColumnInfo info;
    if (column < 0 || column >= columnCount()) return info;
    const Column& described = columns_[size_t(column)];
    info.name = described.name;
    info.type = typeClassOf(described.type);
    info.declaredType = session_->typeName(described.type, described.modifier);
    return info;
}

bool PgStatement::columnNullable(int column) const {
    if (column < 0 || column >= columnCount()) return true;
    const Column& described = columns_[size_t(column)];
    if (described.table == InvalidOid || described.tableColumn <= 0) return true;
    std::string table = std::to_string(described.table), number = std::to_string(described.tableColumn);
    auto result = session_->command(
        [&](PGconn* conn) {
            const char* values[] = {table.c_str(), number.c_str()};
            return PQsendQueryParams(conn,
                                     "SELECT attnotnull FROM pg_catalog.pg_attribute "
                                     "WHERE attrelid = $1::oid AND attnum = $2::int",
                                     2, nullptr, values, nullptr, nullptr, 0);
        },
        PgSession::Effect::Read);
    if (!result || PQntuples(result->get()) != 1) return true;
    return PQgetvalue(result->get(), 0, 0)[0] != 't';
}

Result<PgResult> PgStatement::send(Run how) {
    const Parameters& p = parameters_;
    auto execute = [&](PGconn* conn) {
        if (how == Run::Unnamed)
            return PQsendQueryParams(conn, sql_.c_str(), p.count(), p.types(), p.values(), p.lengths(), p.formats(),
                                     resultFormat_);
        return PQsendQueryPrepared(conn, name_.c_str(), p.count(), p.values(), p.lengths(), p.formats(),
                                   resultFormat_);
    };
    PgSession::Effect effect = readOnly_ ? PgSession::Effect::Read : PgSession::Effect::Write;
    if (how != Run::PrepareFirst) return session_->command(execute, effect);
    auto prepare = [&](PGconn* conn) { return PQsendPrepare(conn, name_.c_str(), sql_.c_str(), p.count(), p.types()); };
    auto results = session_->pipeline({prepare, execute}, effect);
    if (!results) return results.error();
    return std::move((*results)[1]);
}

Result<bool> PgStatement::step() {
    if (!executed_) {
        if (auto error = parameters_.pendingError()) {
            parameters_.forgetWrongNumber();
            return *error;
        }
        auto results = send(name_.empty() ? Run::Unnamed : Run::Named);
        // The server connection does not have the statement: a pooler ran
        // this transaction on another connection than the one it was
        // prepared on.  The failure was undone; it is prepared there and
        // run again.  Outside a transaction the second round trip may meet
        // yet another connection, where the statement is there already;
        // that run goes unnamed.
        // Without statement rollback the failure has aborted the
        // transaction, and nothing can run again in it.
        if (!results && !name_.empty() && missingStatement(results.error()) &&
            PQtransactionStatus(session_->conn()) != PQTRANS_INERROR) {
            results = send(Run::PrepareFirst);
            if (!results && existingStatement(results.error())) results = send(Run::Unnamed);
        }
        if (!results) return withPrepareHint(results.error());
        PgResult result = std::move(*results);
        changes_ = changedRows(result.get());
        rows_.reset(std::move(result));
        executed_ = true;
    }
    return rows_.next();
}

namespace {

// The values of every element's run, copied as they were bound: libpq
// reads them when each run is queued, and the next bind replaces them.
struct ElementValues {
    int count = 0;                 // parameters per run
    std::string bytes;             // every value, one after the other
    std::vector<long> offsets;     // per run and parameter; -1 NULL
    std::vector<int> lengths, formats;
    std::vector<const char*> pointers;  // made once every value is in

    void add(const Parameters& p) {
        for (int k = 0; k < count; ++k) {
            const char* value = p.values()[k];
            offsets.push_back(value == nullptr ? -1 : long(bytes.size()));
            // Text values end with a NUL that libpq reads up to.
            const size_t length = value == nullptr ? 0 : p.formats()[k] == 1 ? size_t(p.lengths()[k]) : strlen(value) + 1;
            if (value != nullptr) bytes.append(value, length);
            lengths.push_back(p.lengths()[k]);
            formats.push_back(p.formats()[k]);
        }
    }
    void finish() {
        pointers.resize(offsets.size());
        for (size_t i = 0; i < offsets.size(); ++i) pointers[i] = offsets[i] < 0 ? nullptr : bytes.data() + offsets[i];
    }
};

}  // namespace

// The fewest elements an INSERT runs as COPY for.  COPY costs the server
// some 3 us a row less than the pipeline's runs, and costs two round trips
// more (the catalog's answer, and the wait for the server to take the
// data), which a few elements do not win back.
constexpr size_t copyFromElements = 100;

// The most elements a COPY stores row by row, as an INSERT does, rather
// than in the server's batches.  A batch makes a tuple slot for every row
// it holds, up to 1,000, and each registers the same descriptor with the
// transaction's resource owner, at a cost that grows with the square of
// the slots on PostgreSQL 15: a COPY of 1,000 rows spent most of its time
// there, where one of 100,000 makes its 1,000 slots once.  A volatile
// WHERE is what makes the server store row by row; the clock is never
// NULL, so every row passes, and reading it changes nothing the program
// sees (random() would move the session's seeded sequence on).  Measured
// on PostgreSQL 15 with a primary key, 100,000 rows in COPYs of n: row by
// row is as fast at 300 and faster up to 2,000 (0.114 s against
// 0.15-0.18 s at 1,000), slower from 3,000 (0.109 s against 0.104 s).
constexpr size_t rowByRowElements = 2000;
constexpr std::string_view rowByRow = " WHERE pg_catalog.clock_timestamp() IS NOT NULL";

std::optional<Moved> PgStatement::bindElement(ElementBinder& binder, size_t element) {
    if (!binder.bind(element)) return Moved::Failed;
    if (auto error = parameters_.pendingError()) {
        parameters_.forgetWrongNumber();
        return failed(*error);
    }
    return std::nullopt;
}

std::optional<Moved> PgStatement::copyEach(const CopyInsert& copy, size_t elements, ElementBinder& binder,
                                           int64_t& changed, size_t& failedElement) {
    // One line per element, each field the text its parameter would have
    // given the server; a value COPY cannot read alike sends the statement
    // to the pipeline, before anything was sent.
    std::string data;
    data.reserve(elements * 16 * copy.parameters.size());
    for (size_t element = 0; element < elements; ++element) {
        failedElement = element;
        if (auto stop = bindElement(binder, element)) return stop;
        const Parameters& p = parameters_;
        for (size_t i = 0; i < copy.parameters.size(); ++i) {
            if (i != 0) data += '\t';
            const size_t k = size_t(copy.parameters[i] - 1);
            const char* value = p.values()[k];
            int length = p.lengths()[k];
            if (value != nullptr && copy.throughNumeric[i]) {
                std::string_view text;
                if (!numericAsFloat(std::string_view(value, size_t(length)), text)) return std::nullopt;
                value = text.data();
                length = int(text.size());
            }
            appendCopyField(data, p.types()[k], value, length, p.formats()[k]);
        }
        data += '\n';
    }
    reset();
    std::string context;
    auto rows = session_->copyIn(elements <= rowByRowElements ? copy.sql + std::string(rowByRow) : copy.sql, data,
                                 context);
    if (!rows) {
        failedElement = copyFailedElement(context, copy.relation, elements);
        return failed(rows.error());
    }
    if (copy.keepable) session_->keepCopyAnswer();
    changed = *rows;
    return Moved::End;
}

Moved PgStatement::runEach(size_t elements, ElementBinder& binder, int64_t& changed, size_t& failedElement) {
    changed = 0;
    failedElement = 0;
    if (!plainInsertRead_) {
        plainInsert_ = plainInsertOf(sql_);
        plainInsertRead_ = true;
    }
    if (plainInsert_ && elements >= copyFromElements)
        if (auto copy = copyInsertFor(*session_, *plainInsert_, parameters_.types(), parameters_.count()))
            if (auto moved = copyEach(*copy, elements, binder, changed, failedElement)) return *moved;
    ElementValues values;
    values.count = parameters_.count();
    values.offsets.reserve(elements * size_t(values.count));
    for (size_t element = 0; element < elements; ++element) {
        failedElement = element;
        if (auto stop = bindElement(binder, element)) return *stop;
        values.add(parameters_);
    }
    values.finish();
    reset();
    const int format = resultFormat_;
    const Oid* types = parameters_.types();
    auto runOf = [&](size_t element, bool unnamed) {
        const size_t first = element * size_t(values.count);
        return [&values, first, unnamed, types, format, this](PGconn* conn) {
            const char* const* p = values.pointers.data() + first;
            if (unnamed)
                return PQsendQueryParams(conn, sql_.c_str(), values.count, types, p, values.lengths.data() + first,
                                         values.formats.data() + first, format);
            return PQsendQueryPrepared(conn, name_.c_str(), values.count, p, values.lengths.data() + first,
                                       values.formats.data() + first, format);
        };
    };
    using Run = decltype(runOf(0, false));
    auto send = [&](bool unnamed, bool prepareFirst) -> Result<std::vector<PgResult>> {
        std::vector<Run> runs;
        runs.reserve(elements);
        for (size_t element = 0; element < elements; ++element) runs.push_back(runOf(element, unnamed));
        auto prepare = [&](PGconn* conn) {
            return PQsendPrepare(conn, name_.c_str(), sql_.c_str(), values.count, types);
        };
        std::vector<PgSession::Send> sends;
        sends.reserve(elements + 1);
        if (prepareFirst) sends.emplace_back(prepare);
        for (Run& run : runs) sends.emplace_back(run);
        size_t failedSend = 0;
        auto results = session_->pipeline(sends.data(), sends.size(), PgSession::Effect::Write, failedSend);
        if (!results) {
            const size_t skipped = prepareFirst ? 1 : 0;
            failedElement = failedSend >= skipped && failedSend - skipped < elements ? failedSend - skipped : 0;
            return results;
        }
        if (prepareFirst) results->erase(results->begin());
        return results;
    };
    const bool unnamed = name_.empty();
    auto results = send(unnamed, false);
    // As step(): a server connection that lacks the statement (a pooler)
    // gets it prepared; the failed round trip was undone whole.
    if (!results && !unnamed && missingStatement(results.error()) &&
        PQtransactionStatus(session_->conn()) != PQTRANS_INERROR) {
        results = send(false, true);
        if (!results && existingStatement(results.error())) results = send(true, false);
    }
    if (!results) return failed(withPrepareHint(results.error()));
    for (const PgResult& result : *results) changed += changedRows(result.get());
    return Moved::End;
}

void PgStatement::reset() {
    executed_ = false;
    rows_.clear();
}

}  // namespace vantor::db::pg
