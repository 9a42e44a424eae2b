// Packages: what the services store for a precompiled program and the
// run-time loads to run it.  One package per program name and database; the
// consistency token ties it to one precompilation of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"

namespace vantor::db {

// What the run-time does with a section.
enum class SectionKind {
    Query,      // SELECT ... INTO: one row into the output SQLDA
    Modify,     // INSERT, UPDATE, DELETE; with outputs, RETURNING ... INTO: one row into the output SQLDA
    Definition, // DDL and other statements without rows
    Cursor,     // the SELECT of a declared cursor (OPEN, FETCH, CLOSE)
    Dynamic,    // a prepared statement; its text comes at run time
    Immediate,  // EXECUTE IMMEDIATE; its text comes at run time, or is in sql when written in the statement
    UpdateCursor,  // the SELECT of a cursor FOR UPDATE, over one table
    Positioned,    // UPDATE or DELETE ... WHERE CURRENT OF cursorName
    ScrollCursor,  // the SELECT of a SCROLL cursor
    ScrollFetch,   // FETCH ABSOLUTE or RELATIVE n FROM cursorName, n (decimal) in sql
    Savepoint,     // SAVEPOINT, RELEASE SAVEPOINT or ROLLBACK TO SAVEPOINT name
    At,            // runs section `sql` (decimal; 0 none) on the connection cursorName names
    Call,          // CALL of a procedure; its INOUT values come back as one row into the outputs
    Setting,       // SET or RESET of a session setting; a host variable's value as the one input
    // SET TRANSACTION (cursorName empty) or SET SESSION CHARACTERISTICS AS
    // TRANSACTION (cursorName "SESSION"): the modes in sql, as
    // "ISOLATION LEVEL SERIALIZABLE, READ ONLY, DEFERRABLE" lists them
    TransactionModes,
    TwoPhase,      // PREPARE TRANSACTION, COMMIT or ROLLBACK PREPARED; the identifier in cursorName
    CopyOut,       // COPY ... TO STDOUT
    PreparedText,  // PREPARE cursorName FROM a literal: the text in sql, prepared on cursorName's section
    SqlDescriptor, // ALLOCATE, DEALLOCATE, SET or GET DESCRIPTOR: what it does in sql (runtime/sql_descriptors.h)
    DescriptorUse, // DESCRIBE, EXECUTE, OPEN or FETCH with SQL DESCRIPTOR: its target section and descriptors in sql
    // A cursor (cursorName) over a prepared statement: the number of the
    // statement's section in sql (decimal), or 0 when its name is held in
    // a host variable, the first input of the OPEN.  At OPEN it prepares
    // the statement's text of that moment as a statement of its own.
    DynamicCursor,
    // PREPARE, EXECUTE, DESCRIBE or DEALLOCATE of a statement whose name is
    // held in a host variable, the first input of the call; a PREPARE's
    // text written in the statement in sql.
    HeldStatement,
    // EXECUTE cursorName USING values with literals among them: the values
    // in sql, a line each; run on cursorName's section
    PreparedValues,
};

// A host variable as the services recorded it.
struct HostVariable {
    std::string name;
    uint16_t sqlType = 0;
    uint16_t length = 0;
    bool hasIndicator = false;
};

// The types of a section's input values, from their host variables: what
// Connection::prepareWithTypes takes.
std::vector<TypeClass> inputTypes(const std::vector<HostVariable>& inputs);

struct Section {
    uint16_t number = 0;
    SectionKind kind = SectionKind::Definition;
    std::string sql;        // with $n markers for the input host variables, no INTO list
    std::string statement;  // the statement as the precompiler handed it over
    uint32_t sourceLine = 0;
    std::vector<HostVariable> inputs;
    std::vector<HostVariable> outputs;
    std::string cursorName;  // Cursor and Dynamic sections
    bool withHold = false;
    bool readOnly = true;
    // A cursor that fetches in blocks although no K option asked for it:
    // the services found that the program cannot change its rows while it
    // reads them (services/cursor_blocking.h).  Stored as the sections'
    // column `blocks`, which tables of an earlier version lack (read as 0).
    bool blocks = false;
};

// A package's sections one at a time, in number order: how sections held
// in another form (the services keep them as compact records until the
// end) are stored, hashed and written without a vector of every Section.
class SectionSource {
public:
    virtual ~SectionSource() = default;
    virtual std::size_t size() const = 0;
    // Section `index` (from 0): decoded into `room`, whose strings are
    // reused, or the source's own when it holds Sections.  Valid until the
    // next read.
    virtual const Section& read(std::size_t index, Section& room) const = 0;
};

// The sections of a vector, as a SectionSource.
class SectionVector final : public SectionSource {
public:
    explicit SectionVector(const std::vector<Section>& sections) : sections_(sections) {}
    std::size_t size() const override { return sections_.size(); }
    const Section& read(std::size_t index, Section&) const override { return sections_[index]; }

private:
    const std::vector<Section>& sections_;
};

struct PackageOptions {
    uint32_t dateFormat = 0;  // 0 default (ISO), 1 USA, 2 EUR, 3 ISO, 4 JIS, 5 LOC
    uint32_t isolation = 0;   // 0 default, 1 RR, 2 CS
    uint32_t blocking = 2;    // 0 UNAMBIG, 1 ALL, 2 none
    uint32_t option2 = 1;
    uint32_t option3 = 1;
};

struct Package {
    std::string programName;  // upper case, as in the program identifier
    std::string token;        // 16 lower-case hex digits
    PackageOptions options;
    std::string createdAt;    // ISO 8601, UTC
    // Where the package was last written from: the source file's absolute
    // path (vprep) or the bind file's (vbind); empty for packages stored
    // before the column source_path.  Shown when the package is replaced
    // or does not match a program; not part of the digest, so run-times
    // of the version before it load such packages as they are.
    std::string sourcePath;
    std::vector<Section> sections;  // in section-number order
    // The digest stored with the package, as loadPackage read it (a store
    // computes it anew); see packageDigest.
    std::string digest;
};

// The digest of everything a package's rows hold (32 hex digits), stored
// with it: a load whose rows do not give the stored digest read a package
// that was changed outside vprep and vbind, or damaged.
std::string packageDigest(const Package& package);
// The same of a package whose sections come from `sections` (those of
// `head` are not read).
std::string packageDigest(const Package& head, const SectionSource& sections);

// The version of what a section means to the run-time: part of every
// token derived from a package's content, so that a vprep that builds
// sections differently never keeps a token of an earlier one.
constexpr uint32_t packageFormatVersion = 1;

// A consistency token derived from what the package is (16 lower-case hex
// digits): its program name, its options, every section's kind, texts,
// cursor, flags and host variables (names, types, lengths, indicators) and
// packageFormatVersion; not the sections' source lines, not the time, not
// the source path.  Programs whose packages differ in anything that runs
// get different tokens.
std::string packageContentToken(const Package& head, const SectionSource& sections);

// How a package about to be stored (`head` with `sections`) differs from
// the stored one, the time it was stored and the digest left aside:
// nothing, only in its sections' source lines or its source path, or in
// what runs.
enum class PackageDifference { None, LinesOrPath, Content };
PackageDifference comparePackages(const Package& head, const SectionSource& sections, const Package& stored);

// Whether the database holds this very package (`head` with `sections`):
// its stored rows give back their digest and comparePackages would find no
// difference, not in the source lines or path either.  The stored package
// is read a section at a time, never held whole, and the read stops at the
// first difference.  False when none is stored; an error when its rows
// cannot be read or are damaged.
Result<bool> storedPackageIs(Connection& connection, const Package& head, const SectionSource& sections);

// What a store replaces: the head of the package of a program, without its
// sections; none when the database holds none (or no package tables).
struct StoredPackageHead {
    std::string token;
    std::string createdAt;
    std::string sourcePath;
};
Result<std::optional<StoredPackageHead>> loadPackageHead(Connection& connection, std::string_view programName);

// The SQLSTATE of a package whose tables others than their owner may write
// (PostgreSQL): loadPackage refuses it.
constexpr const char* packageTablesExposed = "42501";

// True when a section of the package may change the database: an INSERT,
// UPDATE or DELETE, DDL, a statement whose text comes at run time (dynamic
// or immediate), or any section the checks did not find read-only.  A
// program with such a package begins its transactions as writers.
bool packageMayWrite(const Package& package);
bool packageMayWrite(const SectionSource& sections);

// The time of day a package created now is given: ISO 8601, UTC
// (2026-12-22T01:26:53Z), as createdAt holds it.
std::string packageTimeNow();

// Stores the package in its own transaction, replacing one of the same
// program name; creates the package tables on first use.
Status storePackage(Connection& connection, const Package& package);
// The same, the sections read one at a time from `sections` (those of
// `head` are not read).
Status storePackage(Connection& connection, const Package& head, const SectionSource& sections);

// The package of a program, or none when the database holds none.
Result<std::optional<Package>> loadPackage(Connection& connection, std::string_view programName);

// Every package the database holds, by program name.
Result<std::vector<Package>> loadAllPackages(Connection& connection);

}  // namespace vantor::db
