// Storing and loading packages through the Connection interface only, so the
// same code runs on every backend.  A store replaces the program's rows in one
// transaction; a load reads everything with a single query, so it sees one
// consistent state even while another process stores the package anew.
#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>

#include "db/decimal_text.h"
#include "db/package.h"
#include "db/package_tables.h"
#include "db/section_kind_names.h"
#include "db/transaction_guard.h"

namespace vantor::db {

namespace {

// Package tables of an earlier layout lack the columns asked for; say so
// instead of leaving the reader with the database's bare "no such column".
Error olderLayoutOr(Error error) {
    if (error.kind != ErrorKind::UnknownColumn) return error;
    error.message = "the package tables are of an earlier layout (" + error.message +
                    "): drop them (vantor_packages, vantor_sections, vantor_host_variables) and precompile again";
    return error;
}

Error damaged(std::string_view program, const std::string& what) {
    return Error{ErrorKind::Other, "XX001", "the package of program " + std::string(program) + " is damaged: " + what};
}

// Runs a statement with no rows to the end.
Status runToEnd(Statement& statement) {
    auto result = statement.step();
    statement.reset();
    return result.status();
}

// INSERT INTO table (columns) VALUES ($1, ..., $n), one marker per column.
Result<std::unique_ptr<Statement>> prepareInsert(Connection& connection, const std::string& table,
                                                 std::initializer_list<std::string_view> columns) {
    std::string names, markers;
    int number = 0;
    for (std::string_view column : columns) {
        if (number++ > 0) {
            names += ", ";
            markers += ", ";
        }
        names += column;
        markers += "$" + std::to_string(number);
    }
    return connection.prepare("INSERT INTO " + table + " (" + names + ") VALUES (" + markers + ")");
}

// A section's host variables of one direction, as its row holds them: per
// variable "<name length>:<name> <sql type> <length> <indicator 0/1>;", so
// any name comes back exactly, whatever characters it holds.
void appendDecimal(std::string& out, uint64_t value) {
    char digits[20];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void encodeVariables(const std::vector<HostVariable>& variables, std::string& out) {
    out.clear();
    for (const HostVariable& v : variables) {
        appendDecimal(out, v.name.size());
        out += ':';
        out += v.name;
        out += ' ';
        appendDecimal(out, v.sqlType);
        out += ' ';
        appendDecimal(out, v.length);
        out += v.hasIndicator ? " 1;" : " 0;";
    }
}

bool readMark(std::string_view& text, char mark) {
    if (text.empty() || text.front() != mark) return false;
    text.remove_prefix(1);
    return true;
}

// The inverse of encodeVariables; false when the text is not one it wrote.
bool decodeVariables(std::string_view text, std::vector<HostVariable>& variables) {
    while (!text.empty()) {
        HostVariable& v = variables.emplace_back();
        uint64_t nameLength = 0, sqlType = 0, length = 0, indicator = 0;
        if (!readDecimal(text, text.size(), nameLength) || !readMark(text, ':') || text.size() < nameLength)
            return false;
        v.name = std::string(text.substr(0, nameLength));
        text.remove_prefix(nameLength);
        if (!readMark(text, ' ') || !readDecimal(text, std::numeric_limits<uint16_t>::max(), sqlType) ||
            !readMark(text, ' ') || !readDecimal(text, std::numeric_limits<uint16_t>::max(), length) ||
            !readMark(text, ' ') || !readDecimal(text, 1, indicator) || !readMark(text, ';'))
            return false;
        v.sqlType = uint16_t(sqlType);
        v.length = uint16_t(length);
        v.hasIndicator = indicator == 1;
    }
    return true;
}

// FNV-1a twice, from two starting points, over fields with their lengths.
struct RowHash {
    uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    void bytes(std::string_view text) {
        number(text.size());
        // Four bytes a step: the loop's own count and test are a third of
        // the work otherwise.  The hash is the same, byte after byte.
        const auto* at = reinterpret_cast<const unsigned char*>(text.data());
        const auto* const end = at + text.size();
        for (; end - at >= 4; at += 4)
            for (int i = 0; i < 4; ++i) byte(at[i]);
        for (; at < end; ++at) byte(*at);
    }
    void byte(unsigned char c) {
        a = (a ^ c) * 0x100000001b3ull;
        b = (b ^ c) * 0x100000001b3ull;
    }
    void number(uint64_t value) {
        for (int i = 0; i < 8; ++i, value >>= 8) {
            a = (a ^ (value & 0xff)) * 0x100000001b3ull;
            b = (b ^ (~value & 0xff)) * 0x100000001b3ull;
        }
    }
};

const char hexDigits[] = "0123456789abcdef";

void appendHex(std::string& text, uint64_t value) {
    for (int shift = 60; shift >= 0; shift -= 4) text += hexDigits[(value >> shift) & 15];
}

// The digest of a package's rows, fed the head and then each section with
// its two encoded variable lists, as the store writes them: one pass over
// the sections serves both.
class PackageDigest {
public:
    explicit PackageDigest(const Package& package) {
        // Over every stored field but the source path: 128 bits that change
        // with any edit of the rows that matter to a run.  It is no
        // signature (whoever can write the rows can write the digest).
        hash_.bytes(package.programName);
        hash_.bytes(package.token);
        const PackageOptions& o = package.options;
        for (uint32_t option : {o.dateFormat, o.isolation, o.blocking, o.option2, o.option3}) hash_.number(option);
        hash_.bytes(package.createdAt);
    }
    void section(const Section& s, std::string_view inputs, std::string_view outputs) {
        hash_.number(s.number);
        hash_.bytes(sectionKindName(s.kind));
        hash_.bytes(s.sql);
        hash_.bytes(s.statement);
        hash_.number(s.sourceLine);
        hash_.bytes(s.cursorName);
        // A section that does not block hashes as before the flag was
        // stored, so packages stored by an earlier version keep their digest.
        hash_.number((s.withHold ? 1 : 0) | (s.readOnly ? 2 : 0) | (s.blocks ? 4 : 0));
        hash_.bytes(inputs);
        hash_.bytes(outputs);
    }
    std::string text() const {
        std::string text;
        for (uint64_t half : {hash_.a, hash_.b}) appendHex(text, half);
        return text;
    }

private:
    RowHash hash_;
};

// The first section key of a package: its number times 65536.
constexpr int64_t sectionKeysPerPackage = 65536;

// Runs a query of one integer; none when it gives no row.
Result<std::optional<int64_t>> queryInteger(Connection& connection, const std::string& sql, std::string_view text) {
    auto query = connection.prepare(sql);
    if (!query) return query.error();
    Statement& statement = **query;
    statement.bindText(1, text);
    auto row = statement.step();
    if (!row) return row.error();
    std::optional<int64_t> value;
    if (*row && !statement.isNull(0)) value = statement.integer(0);
    statement.reset();
    return value;
}

Status replaceRows(Connection& connection, const Package& package, const SectionSource& sections) {
    const PackageTables tables = packageTables(connection.backend());
    const std::string idOf = "SELECT id FROM " + tables.packages + " WHERE program = $1";
    auto earlier = queryInteger(connection, idOf, package.programName);
    if (!earlier) return olderLayoutOr(earlier.error());
    if (*earlier) {
        auto remove = connection.prepare("DELETE FROM " + tables.sections + " WHERE section_key >= $1 AND section_key < $2");
        if (!remove) return remove.status();
        (*remove)->bindInteger(1, **earlier * sectionKeysPerPackage);
        (*remove)->bindInteger(2, (**earlier + 1) * sectionKeysPerPackage);
        if (Status status = runToEnd(**remove); !status) return status;
        auto removeHead = connection.prepare("DELETE FROM " + tables.packages + " WHERE id = $1");
        if (!removeHead) return removeHead.status();
        (*removeHead)->bindInteger(1, **earlier);
        if (Status status = runToEnd(**removeHead); !status) return status;
    }

    auto prepareHeadInsert = [&] {
        return prepareInsert(connection, tables.packages,
                             {"program", "token", "date_format", "isolation", "blocking", "option2", "option3",
                              "created_at", "digest", "source_path"});
    };
    auto insertPackage = prepareHeadInsert();
    // Tables of an earlier version get the column source_path here, as
    // the sections get blocks below.
    if (!insertPackage && insertPackage.error().kind == ErrorKind::UnknownColumn) {
        if (Status status = connection.execute(addSourcePathColumn(connection.backend())); !status)
            return olderLayoutOr(status.error());
        insertPackage = prepareHeadInsert();
    }
    if (!insertPackage) return insertPackage.status();
    Statement& head = **insertPackage;
    head.bindText(1, package.programName);
    head.bindText(2, package.token);
    head.bindInteger(3, package.options.dateFormat);
    head.bindInteger(4, package.options.isolation);
    head.bindInteger(5, package.options.blocking);
    head.bindInteger(6, package.options.option2);
    head.bindInteger(7, package.options.option3);
    head.bindText(8, package.createdAt);
    // The digest is written once the sections are: it is taken in the
    // same pass that stores them.
    head.bindText(9, "");
    head.bindText(10, package.sourcePath);
    if (Status status = runToEnd(head); !status) return status;
    auto id = queryInteger(connection, idOf, package.programName);
    if (!id) return id.status();
    if (!*id) return Error{ErrorKind::Other, "XX000", "the stored package of " + package.programName + " has no number"};
    const int64_t firstKey = **id * sectionKeysPerPackage;

    // One statement for every section, prepared once; the texts are bound
    // without a copy, as they stay put until the next section is read.
    auto prepareSectionInsert = [&] {
        return prepareInsert(connection, tables.sections,
                             {"section_key", "number", "kind", "sql_text", "statement", "source_line", "cursor_name",
                              "with_hold", "read_only", "inputs", "outputs", "blocks"});
    };
    auto insertSection = prepareSectionInsert();
    // Tables of an earlier version get the column blocks here, inside the
    // store's transaction: a failed store leaves them as they were.  Asked
    // for no sooner: tables of this version cost no question more.
    if (!insertSection && insertSection.error().kind == ErrorKind::UnknownColumn) {
        if (Status status = connection.execute(addBlocksColumn(connection.backend())); !status)
            return olderLayoutOr(status.error());
        insertSection = prepareSectionInsert();
    }
    if (!insertSection) return insertSection.status();
    Statement& section = **insertSection;
    std::string inputs, outputs;
    Section room;
    PackageDigest digest(package);
    for (std::size_t index = 0; index < sections.size(); ++index) {
        const Section& s = sections.read(index, room);
        encodeVariables(s.inputs, inputs);
        encodeVariables(s.outputs, outputs);
        digest.section(s, inputs, outputs);
        section.bindInteger(1, firstKey + s.number);
        section.bindInteger(2, s.number);
        section.bindTextKept(3, sectionKindName(s.kind));
        section.bindTextKept(4, s.sql);
        section.bindTextKept(5, s.statement);
        section.bindInteger(6, s.sourceLine);
        section.bindTextKept(7, s.cursorName);
        section.bindInteger(8, s.withHold ? 1 : 0);
        section.bindInteger(9, s.readOnly ? 1 : 0);
        section.bindTextKept(10, inputs);
        section.bindTextKept(11, outputs);
        section.bindInteger(12, s.blocks ? 1 : 0);
        if (Status status = runToEnd(section); !status) return status;
    }
    auto setDigest = connection.prepare("UPDATE " + tables.packages + " SET digest = $1 WHERE id = $2");
    if (!setDigest) return setDigest.status();
    (*setDigest)->bindText(1, digest.text());
    (*setDigest)->bindInteger(2, **id);
    return runToEnd(**setDigest);
}

// A column that must hold a whole number within [0, limit].
template <class T>
bool readNumber(const Row& row, int column, T& out, int64_t limit = std::numeric_limits<T>::max()) {
    if (row.isNull(column)) return false;
    const int64_t value = row.integer(column);
    if (value < 0 || value > limit) return false;
    out = static_cast<T>(value);
    return true;
}

// On PostgreSQL: whoever can write the package tables can change what
// every program runs, so tables that roles other than their owner may
// write (a grant to PUBLIC or to a role, or a schema of another owner, who
// could swap the tables) are refused.  Superusers and the owner's members
// can always write them; that is the server's own rule.
Status checkTablesProtected(Connection& connection) {
    auto query = connection.prepare(
        "SELECT c.relname || ' (' || CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_get_userbyid(a.grantee) END ||"
        " ' may ' || a.privilege_type || ')'"
        " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace CROSS JOIN LATERAL aclexplode(c.relacl) a"
        " WHERE n.nspname = 'vantor' AND c.relname IN ('packages', 'sections') AND a.grantee <> c.relowner"
        " AND a.privilege_type IN ('INSERT', 'UPDATE', 'DELETE', 'TRUNCATE', 'TRIGGER')"
        " UNION ALL SELECT 'the schema vantor (owned by ' || pg_get_userbyid(n.nspowner) || ')'"
        " FROM pg_namespace n WHERE n.nspname = 'vantor'"
        " AND n.nspowner <> (SELECT relowner FROM pg_class WHERE oid = to_regclass('vantor.packages'))"
        " LIMIT 1");
    if (!query) return query.error();
    auto row = (*query)->step();
    if (!row) return row.error();
    if (!*row) return {};
    return Error{ErrorKind::Other, packageTablesExposed,
                 "the package tables may be written by others than their owner: " + std::string((*query)->text(0)) +
                     "; whoever can write them can change what programs run: REVOKE that right (only the tables' "
                     "owner may write vantor.packages and vantor.sections)"};
}

// Where packages are read to, a row at a time: each package's head, then
// its sections in number order.  The reader decodes each row into the room
// the sink gives, so a load keeps every section and a comparison one.
class PackageSink {
public:
    virtual ~PackageSink() = default;
    // Where the next package's head is read to; valid until the next call.
    virtual Package& packageRoom() = 0;
    // The head was read (its sections empty): false stops the reading.
    virtual bool headRead(const Package& head) = 0;
    // Where the next section of the package just read is decoded to.
    virtual Section& sectionRoom() = 0;
    // The section was read: false stops the reading.
    virtual bool sectionRead(const Section& section) = 0;
};

// Reads packages, all of them or the one of `program`, in program order,
// into `sink`, until it stops the read or the rows end.
Status readPackages(Connection& connection, std::optional<std::string_view> program, PackageSink& sink) {
    const PackageTables tables = packageTables(connection.backend());
    if (connection.backend() == Backend::Postgres)
        if (Status protectedTables = checkTablesProtected(connection); !protectedTables) return protectedTables.error();
    auto sqlFor = [&](const char* blocks, const char* sourcePath) {
        std::string sql =
            "SELECT p.program, p.token, p.date_format, p.isolation, p.blocking, p.option2, p.option3, p.created_at,"
            " s.number, s.kind, s.sql_text, s.statement, s.source_line, s.cursor_name, s.with_hold, s.read_only,"
            " s.inputs, s.outputs, p.digest, " + std::string(blocks) + ", " + sourcePath +
            " FROM " + tables.packages + " p"
            " LEFT JOIN " + tables.sections +
            " s ON s.section_key >= p.id * 65536 AND s.section_key < (p.id + 1) * 65536";
        if (program) sql += " WHERE p.program = $1";
        return sql + " ORDER BY p.program, s.section_key";
    };

    auto query = connection.prepare(sqlFor("s.blocks", "p.source_path"));
    // Tables of an earlier version have no column source_path (their
    // packages' paths are not known), and those of the version before it no
    // column blocks either: their sections do not block (and were stored
    // with a digest that says so).
    if (!query && query.error().kind == ErrorKind::UnknownColumn)
        query = connection.prepare(sqlFor("s.blocks", "''"));
    if (!query && query.error().kind == ErrorKind::UnknownColumn) query = connection.prepare(sqlFor("0", "''"));
    if (!query) {
        // A database nobody stored a package in has no package tables.
        if (query.error().kind == ErrorKind::UnknownTable) return {};
        return olderLayoutOr(query.error());
    }
    Statement& row = **query;
    if (program) row.bindText(1, *program);

    Package* package = nullptr;
    while (true) {
        auto next = row.step();
        if (!next) return next.error();
        if (!*next) break;

        const std::string_view name = row.text(0);
        if (package == nullptr || package->programName != name) {
            package = &sink.packageRoom();
            Package& p = *package;
            p.programName.assign(name);
            p.token.assign(row.text(1));
            p.createdAt.assign(row.text(7));
            p.digest.assign(row.text(18));
            p.sourcePath.assign(row.text(20));
            p.sections.clear();
            PackageOptions& o = p.options;
            if (!readNumber(row, 2, o.dateFormat) || !readNumber(row, 3, o.isolation) ||
                !readNumber(row, 4, o.blocking) || !readNumber(row, 5, o.option2) || !readNumber(row, 6, o.option3))
                return damaged(name, "an option is not a number");
            if (!sink.headRead(p)) break;
        }
        if (row.isNull(8)) continue;  // a package without sections

        uint16_t number = 0;
        if (!readNumber(row, 8, number)) return damaged(name, "a section number is out of range");
        Section& s = sink.sectionRoom();
        s.number = number;
        const auto kind = sectionKindNamed(row.text(9));
        if (!kind) return damaged(name, "section " + std::to_string(number) + " has an unknown kind");
        s.kind = *kind;
        s.sql.assign(row.text(10));
        s.statement.assign(row.text(11));
        s.cursorName.assign(row.text(13));
        if (!readNumber(row, 12, s.sourceLine) || !readNumber(row, 14, s.withHold, 1) ||
            !readNumber(row, 15, s.readOnly, 1) || !readNumber(row, 19, s.blocks, 1))
            return damaged(name, "section " + std::to_string(number) + " has a bad line or flag");
        s.inputs.clear();
        s.outputs.clear();
        if (row.isNull(16) || row.isNull(17) || !decodeVariables(row.text(16), s.inputs) ||
            !decodeVariables(row.text(17), s.outputs))
            return damaged(name, "the host variables of section " + std::to_string(number) + " are damaged");
        if (!sink.sectionRead(s)) break;
    }
    row.reset();
    return {};
}

// Every package read, whole.
class PackageList final : public PackageSink {
public:
    Package& packageRoom() override { return packages.emplace_back(); }
    bool headRead(const Package&) override { return true; }
    Section& sectionRoom() override { return packages.back().sections.emplace_back(); }
    bool sectionRead(const Section&) override { return true; }
    std::vector<Package> packages;
};

Result<std::vector<Package>> loadPackages(Connection& connection, std::optional<std::string_view> program) {
    PackageList list;
    if (Status read = readPackages(connection, program, list); !read) return read.error();
    return std::move(list.packages);
}

// A package about to be stored (`head` with `sections`) held against a
// stored one, a stored section at a time: what comparePackages and
// storedPackageIs both go by.
class PackageComparison {
public:
    PackageComparison(const Package& head, const SectionSource& sections) : head_(head), sections_(sections) {}
    void head(const Package& stored) {
        const PackageOptions &x = head_.options, &y = stored.options;
        content_ = head_.programName != stored.programName || head_.token != stored.token ||
                   x.dateFormat != y.dateFormat || x.isolation != y.isolation || x.blocking != y.blocking ||
                   x.option2 != y.option2 || x.option3 != y.option3;
        sameLines_ = head_.sourcePath == stored.sourcePath;
    }
    // The next stored section, held against the section of the same place.
    void section(const Section& t) {
        if (compared_ >= sections_.size()) {
            content_ = true;
            return;
        }
        const Section& s = sections_.read(compared_++, room_);
        if (s.number != t.number || s.kind != t.kind || s.sql != t.sql || s.statement != t.statement ||
            s.cursorName != t.cursorName || s.withHold != t.withHold || s.readOnly != t.readOnly ||
            s.blocks != t.blocks || !sameVariables(s.inputs, t.inputs) || !sameVariables(s.outputs, t.outputs))
            content_ = true;
        sameLines_ = sameLines_ && s.sourceLine == t.sourceLine;
    }
    bool differsInContent() const { return content_; }
    bool differs() const { return content_ || !sameLines_; }
    // Once every stored section was given: a stored package of fewer
    // sections differs in what runs.
    PackageDifference result() const {
        if (content_ || compared_ != sections_.size()) return PackageDifference::Content;
        return sameLines_ ? PackageDifference::None : PackageDifference::LinesOrPath;
    }

private:
    static bool sameVariables(const std::vector<HostVariable>& v, const std::vector<HostVariable>& w) {
        return std::equal(v.begin(), v.end(), w.begin(), w.end(), [](const HostVariable& p, const HostVariable& q) {
            return p.name == q.name && p.sqlType == q.sqlType && p.length == q.length && p.hasIndicator == q.hasIndicator;
        });
    }
    const Package& head_;
    const SectionSource& sections_;
    Section room_;
    std::size_t compared_ = 0;
    bool content_ = false;
    bool sameLines_ = true;
};

// The stored package of one program, compared with a package about to be
// stored and hashed as it is read; the reading stops at the first
// difference, as the answer is then known.
class StoredComparison final : public PackageSink {
public:
    StoredComparison(const Package& head, const SectionSource& sections) : comparison_(head, sections) {}
    Package& packageRoom() override { return stored_; }
    bool headRead(const Package& head) override {
        // Program names are unique: this is the one head read.
        digest_.emplace(head);
        comparison_.head(head);
        return !comparison_.differs();
    }
    Section& sectionRoom() override { return room_; }
    bool sectionRead(const Section& s) override {
        comparison_.section(s);
        if (comparison_.differs()) return false;
        encodeVariables(s.inputs, inputs_);
        encodeVariables(s.outputs, outputs_);
        digest_->section(s, inputs_, outputs_);
        return true;
    }
    // True only for a stored package found equal to the end whose rows
    // give back its digest.
    bool same() const {
        return digest_ && comparison_.result() == PackageDifference::None && digest_->text() == stored_.digest;
    }

private:
    PackageComparison comparison_;
    Package stored_;
    Section room_;
    std::optional<PackageDigest> digest_;
    std::string inputs_, outputs_;
};

}  // namespace

std::string packageDigest(const Package& package) { return packageDigest(package, SectionVector(package.sections)); }

std::string packageDigest(const Package& package, const SectionSource& sections) {
    PackageDigest digest(package);
    std::string inputs, outputs;
    Section room;
    for (std::size_t index = 0; index < sections.size(); ++index) {
        const Section& s = sections.read(index, room);
        encodeVariables(s.inputs, inputs);
        encodeVariables(s.outputs, outputs);
        digest.section(s, inputs, outputs);
    }
    return digest.text();
}

std::string packageContentToken(const Package& head, const SectionSource& sections) {
    RowHash hash;
    hash.bytes("vantor package");
    hash.number(packageFormatVersion);
    hash.bytes(head.programName);
    const PackageOptions& o = head.options;
    for (uint32_t option : {o.dateFormat, o.isolation, o.blocking, o.option2, o.option3}) hash.number(option);
    hash.number(sections.size());
    std::string variables;
    Section room;
    for (std::size_t index = 0; index < sections.size(); ++index) {
        const Section& s = sections.read(index, room);
        hash.number(s.number);
        hash.bytes(sectionKindName(s.kind));
        hash.bytes(s.sql);
        hash.bytes(s.statement);
        hash.bytes(s.cursorName);
        hash.number((s.withHold ? 1 : 0) | (s.readOnly ? 2 : 0) | (s.blocks ? 4 : 0));
        encodeVariables(s.inputs, variables);
        hash.bytes(variables);
        encodeVariables(s.outputs, variables);
        hash.bytes(variables);
    }
    // 64 bits from both halves: a stored token that another program's
    // content gave by chance is as unlikely as a random one.
    std::string text;
    appendHex(text, hash.a ^ (hash.b << 31 | hash.b >> 33));
    return text;
}

PackageDifference comparePackages(const Package& head, const SectionSource& sections, const Package& stored) {
    PackageComparison comparison(head, sections);
    comparison.head(stored);
    if (comparison.differsInContent() || sections.size() != stored.sections.size()) return PackageDifference::Content;
    for (const Section& t : stored.sections) {
        comparison.section(t);
        if (comparison.differsInContent()) break;
    }
    return comparison.result();
}

Result<std::optional<StoredPackageHead>> loadPackageHead(Connection& connection, std::string_view programName) {
    const PackageTables tables = packageTables(connection.backend());
    auto sqlFor = [&](const char* sourcePath) {
        return "SELECT token, created_at, " + std::string(sourcePath) + " FROM " + tables.packages +
               " WHERE program = $1";
    };
    auto query = connection.prepare(sqlFor("source_path"));
    if (!query && query.error().kind == ErrorKind::UnknownColumn) query = connection.prepare(sqlFor("''"));
    std::optional<StoredPackageHead> head;
    if (!query) {
        if (query.error().kind == ErrorKind::UnknownTable) return head;
        return olderLayoutOr(query.error());
    }
    Statement& row = **query;
    row.bindText(1, programName);
    auto next = row.step();
    if (!next) return next.error();
    if (*next) head = StoredPackageHead{std::string(row.text(0)), std::string(row.text(1)), std::string(row.text(2))};
    row.reset();
    return head;
}

bool packageMayWrite(const Package& package) { return packageMayWrite(SectionVector(package.sections)); }

bool packageMayWrite(const SectionSource& sections) {
    Section room;
    for (std::size_t index = 0; index < sections.size(); ++index) {
        const Section& section = sections.read(index, room);
        switch (section.kind) {
        case SectionKind::Modify:
        case SectionKind::Definition:
        case SectionKind::Dynamic:
        case SectionKind::Immediate:
        case SectionKind::UpdateCursor:
        case SectionKind::Positioned: return true;
        default:
            if (!section.readOnly) return true;
        }
    }
    return false;
}

Status storePackage(Connection& connection, const Package& package) {
    return storePackage(connection, package, SectionVector(package.sections));
}

namespace {

// On SQLite the store passes every row of the package through the page
// cache once, in key order: a cache of SQLite's default 2 MiB would only
// keep a large package's pages in memory until the commit writes them.  A
// smaller one for the store lets SQLite write them to the database file as
// it goes; the caller's size comes back after it.  The comparison of an
// unchanged rebuild reads the stored rows once, in the same order, and
// takes the small cache too: it reads no page twice.  A package of fewer
// sections than sectionsForSmallCache fits in the small cache anyway and
// is stored without the PRAGMAs.
class StoreCache {
public:
    static constexpr std::size_t sectionsForSmallCache = 1000;
    StoreCache(Connection& connection, std::size_t sections) : connection_(connection) {
        if (connection.backend() != Backend::Sqlite || sections < sectionsForSmallCache) return;
        auto query = connection.prepare("PRAGMA cache_size");
        if (!query) return;
        auto row = (*query)->step();
        if (!row || !*row) return;
        earlier_ = (*query)->integer(0);
        (*query)->reset();
        if (connection.execute("PRAGMA cache_size = -" + std::to_string(kibibytes)).ok()) changed_ = true;
    }
    ~StoreCache() {
        if (changed_) (void)connection_.execute("PRAGMA cache_size = " + std::to_string(earlier_));
    }
    StoreCache(const StoreCache&) = delete;
    StoreCache& operator=(const StoreCache&) = delete;

private:
    static constexpr int kibibytes = 256;
    Connection& connection_;
    int64_t earlier_ = 0;
    bool changed_ = false;
};

// On a SQLite database in the write-ahead journal the store commits with
// synchronous=NORMAL, and the connection leaves the journal as it is when
// it closes (keepJournalAtClose): a store then waits for no sync at all.
// The next connection reads the package from the journal; the journal and
// the database are synced when the journal is checkpointed, by SQLite at
// its size limit or at the close of a later connection (a program's, which
// checkpoints as before).  A power loss before that takes the commit back,
// whole, as SQLite keeps a write-ahead journal consistent whatever it
// loses: the database is as it was before the store, never damaged, and a
// program built by this run gets -805 or -818 until it is precompiled
// again, never another package's statements.  The rollback journal keeps
// its four syncs: there a commit with fewer can leave a damaged database.
// Set before the transaction (SQLite refuses synchronous inside one) and
// given back after it; the journal is left at close for the connection's
// life.
class StoreSync {
public:
    explicit StoreSync(Connection& connection) : connection_(connection) {
        if (connection.backend() != Backend::Sqlite || connection.inTransaction()) return;
        if (!pragmaText("journal_mode", mode_) || mode_ != "wal" || !pragmaText("synchronous", earlier_)) return;
        connection.keepJournalAtClose();
        if (earlier_ != "1" && connection.execute("PRAGMA synchronous = NORMAL").ok()) changed_ = true;
    }
    ~StoreSync() {
        if (changed_) (void)connection_.execute("PRAGMA synchronous = " + earlier_);
    }
    StoreSync(const StoreSync&) = delete;
    StoreSync& operator=(const StoreSync&) = delete;

private:
    bool pragmaText(const std::string& name, std::string& value) {
        auto query = connection_.prepare("PRAGMA " + name);
        if (!query) return false;
        auto row = (*query)->step();
        if (!row || !*row) return false;
        value = std::string((*query)->text(0));
        (*query)->reset();
        return true;
    }
    Connection& connection_;
    std::string mode_;
    std::string earlier_;
    bool changed_ = false;
};

}  // namespace

Result<bool> storedPackageIs(Connection& connection, const Package& head, const SectionSource& sections) {
    StoredComparison comparison(head, sections);
    StoreCache cache(connection, sections.size());
    if (Status read = readPackages(connection, std::string_view(head.programName), comparison); !read)
        return read.error();
    return comparison.same();
}

Status storePackage(Connection& connection, const Package& package, const SectionSource& sections) {
    if (package.programName.empty() || package.token.empty())
        return Error{ErrorKind::Other, "22023", "a package needs a program name and a consistency token"};
    StoreSync sync(connection);
    // A transaction of its own, or a savepoint inside the caller's.
    TransactionGuard transaction(connection, "vantor_store");
    if (Status status = transaction.begin(TransactionGuard::WriteLock::Now); !status) return status;
    for (const std::string& definition : packageTableDefinitions(connection.backend()))
        if (Status status = connection.execute(definition); !status) return status;
    StoreCache cache(connection, sections.size());
    if (Status status = replaceRows(connection, package, sections); !status) return status;
    return transaction.commit();
}

Result<std::optional<Package>> loadPackage(Connection& connection, std::string_view programName) {
    auto packages = loadPackages(connection, programName);
    if (!packages) return packages.error();
    if (packages->empty()) return std::optional<Package>();
    return std::optional<Package>(std::move(packages->front()));
}

Result<std::vector<Package>> loadAllPackages(Connection& connection) { return loadPackages(connection, std::nullopt); }

}  // namespace vantor::db
