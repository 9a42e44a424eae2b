// The statement cache: what the run-time keeps of a package on one
// connection.
//
// Key: (connection, program, section number).  A connection is a
// ConnectionState (runtime/session.h); it holds one ProgramBinding per
// program (by the program's index in the registry, a vector slot), and a
// binding holds one SectionEntry per section number of the program's
// package (again a vector slot), so finding a section's prepared statement
// costs two array indexings, never a lookup by name or text.
//
// Bound: one prepared statement per section of the package, made the first
// time the section runs (a section that never runs is never prepared), plus
// for an EXECUTE IMMEDIATE section the statement of its last text.
//
// Per entry, the conversion of each output column and the check and
// binding of the inputs are made for one version of the descriptor
// (Descriptor::version) and made again when the descriptor the call names
// has another version.
//
// Invalidation: the whole cache goes with its connection (disconnect, or a
// connect to another database).  A PREPARE replaces its section's statement;
// an EXECUTE IMMEDIATE with a new text replaces the statement of its
// section.  A package is loaded and checked against the program's
// consistency token once per connection; a program precompiled again needs a
// new connection to see its new package.  Changes of the schema do not
// invalidate anything here: the database layer re-prepares a statement
// whose tables changed.  What a thread's later runs of a section skip
// finding again (the prepared path) is in runtime/prepared_call.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/db.h"
#include "db/package.h"
#include "runtime/convert.h"
#include "runtime/report.h"

namespace vantor::runtime {

struct SectionEntry {
    const db::Section* section = nullptr;  // in the binding's package; null for a number the package lacks
    std::unique_ptr<db::Statement> statement;
    std::vector<db::TypeClass> columnTypes;  // of the statement's result, read once when prepared
    // Per column, how it goes into the variable it was last stored into
    // (its kind, address and indicator), made for the output descriptor's
    // version `pathsFor`.
    std::vector<db::DirectColumn> directOutputs;
    uint64_t pathsFor = 0;                   // the output descriptor's version they were chosen for; 0 none
    // The same for host arrays (runtime/array_reads.cpp): directOutputs
    // then name element 0, each column moves on by its stride, and a
    // statement reads up to arrayRows rows.  pathsFor stays 0 meanwhile,
    // so that the single-row paths never take them.
    uint64_t arrayPathsFor = 0;
    uint32_t arrayRows = 0;
    std::vector<uint32_t> arrayStrides;
    std::vector<db::DirectColumn> arrayWork;  // the columns as they move on, one statement's run
    // Host arrays as inputs (runtime/array_writes.cpp): directInputs name
    // element 0, each parameter moves on by its stride (0 for a single
    // variable, the same value for every element) and its indicator by
    // arrayIndicatorSteps; a change runs for up to arrayInputRows elements.
    // inputsFor stays 0 meanwhile, so that the single-row paths never take
    // them.
    uint64_t arrayInputsFor = 0;
    uint32_t arrayInputRows = 0;
    std::vector<uint32_t> arrayInputStrides;
    std::vector<uint8_t> arrayIndicatorSteps;
    std::vector<db::DirectParameter> arrayInputWork;  // the parameters of one element
    uint64_t inputsFor = 0;                  // the input descriptor's version checked against the parameters
    int parameterCount = 0;
    std::vector<db::TypeClass> parameterTypes;  // as the database types them (Unknown on SQLite)
    // Per parameter, how its input variable is bound, made for the input
    // descriptor's version `inputsFor`.
    std::vector<db::DirectParameter> directInputs;
    bool inputsDirect = false;  // every one of them binds so
    std::vector<std::string> scratch;        // converted input texts, one per parameter
    std::string text;                        // PREPARE and EXECUTE IMMEDIATE: the text prepared
    bool onRow = false;                      // a cursor's last FETCH gave a row (WHERE CURRENT OF needs one)
    size_t cursorIndex = 0;                  // a positioned statement: its cursor's section, once found
    // A cursor over a prepared statement: the statement's entry it opened
    // last (it stays prepared there while the cursor is open).
    const SectionEntry* readsStatement = nullptr;
    // An open cursor reads the statement's rows; declared after the
    // statement so that it goes first.
    std::unique_ptr<db::Cursor> cursor;
};

// A statement prepared under a name held in a host variable that no
// statement of the package is written with: its entry, and the section it
// stands on (kind dynamic, the name as the variable held it).
struct HeldStatement {
    db::Section section;
    SectionEntry entry;
};

struct ProgramBinding {
    bool loaded = false;             // the package was found and matches the program
    std::optional<Failure> loadFailure;  // why it could not be used, until a retry succeeds
    db::Package package;
    bool mayWrite = false;               // db::packageMayWrite(package)
    std::vector<SectionEntry> sections;  // by section number
    // Statements by name, for names held in host variables
    // (runtime/statement_names.cpp): the package's written ones by their
    // section (indexed on first use), the others as prepared.  Keyed by the
    // name in upper case: names compare without regard to letter case.
    std::unordered_map<std::string, size_t> writtenStatements;
    bool writtenIndexed = false;
    std::unordered_map<std::string, std::unique_ptr<HeldStatement>> heldStatements;
};

}  // namespace vantor::runtime
