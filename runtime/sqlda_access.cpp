// SQLDAs: see sqlda_access.h.
#include "runtime/sqlda_access.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "interface/code_table.h"
#include "runtime/include/sqlaprep.h"
#include "runtime/include/sqlda.h"

namespace vantor::runtime {

namespace {

constexpr char identifier[8] = {'S', 'Q', 'L', 'D', 'A', ' ', ' ', ' '};
constexpr char arraysIdentifier[8] = {'S', 'Q', 'L', 'D', 'A', '2', ' ', ' '};

// The sqlvar programs were built with before sqlelems: an SQLDA2 must be
// laid out as it is, so that the run-time reads both alike.
struct sqlvarBefore {
    int16_t sqltype;
    int16_t sqllen;
    char* sqldata;
    int16_t* sqlind;
    struct sqlname sqlname;
};
static_assert(sizeof(sqlvarBefore) == sizeof(struct sqlvar) &&
                  offsetof(sqlvarBefore, sqldata) == offsetof(struct sqlvar, sqldata) &&
                  offsetof(sqlvarBefore, sqlind) == offsetof(struct sqlvar, sqlind) &&
                  offsetof(sqlvarBefore, sqlname) == offsetof(struct sqlvar, sqlname),
              "sqlelems must sit in padding the sqlvar has anyway");

bool identifiedAt(const void* address) {
    return std::memcmp(address, identifier, sizeof identifier) == 0 ||
           std::memcmp(address, arraysIdentifier, sizeof arraysIdentifier) == 0;
}
bool holdsArrays(const struct sqlda& da) {
    return std::memcmp(da.sqldaid, arraysIdentifier, sizeof arraysIdentifier) == 0;
}
// A character column whose size no declaration gives, or a value whose
// type the database does not know, is described as text of this length
// (NUL included): every value reads as text.
constexpr int unsizedText = 256;

__attribute__((cold)) Failure badSqlda(int32_t code, const std::string& where, const std::string& what) {
    return {code, "", where + ": " + what};
}

Status checkedSqlda(const DescribedVariable& reference, const std::string& where, struct sqlda*& da) {
    // An object the compiler described as something else is not read at all:
    // it may be smaller than the pointer the run-time would read from it.
    const int kind = VANTOR_HOST_KIND(int(reference.object >> 40));
    if (reference.object != 0 && kind != VANTOR_HOST_SQLDA && kind != VANTOR_HOST_SQLDA_POINTER)
        return badSqlda(sqlcodes::invalidCall, where,
                        "the name given as an SQLDA is neither a struct sqlda * nor a struct sqlda: declare it as "
                        "struct sqlda *");
    da = sqldaAt(reference);
    if (da == nullptr)
        return badSqlda(sqlcodes::invalidDescriptorAddress, where,
                        "the SQLDA pointer is null: make the SQLDA with sqldaAlloc(n)");
    if (!identifiedAt(da->sqldaid))
        return badSqlda(sqlcodes::invalidCall, where,
                        "the SQLDA does not begin with \"SQLDA   \" (or \"SQLDA2  \"): make it with sqldaAlloc(n)");
    if (!SQLDA_ARRAYS && holdsArrays(*da))
        return badSqlda(sqlcodes::hostArrayMisuse, where,
                        "the SQLDA is an SQLDA2, whose entries count host arrays' elements: a 32-bit build has no "
                        "room for the count, use an SQLDA (sqldaAlloc) of single values");
    if (da->sqln < 0 || da->sqld < 0)
        return badSqlda(sqlcodes::invalidCall, where,
                        "the SQLDA has sqln " + std::to_string(da->sqln) + " and sqld " + std::to_string(da->sqld) +
                            ": neither may be negative");
    return {};
}

// The number in the last "(n)" of a declared type, or 0.
int declaredSize(std::string_view declared) {
    // The last parenthesis counts: "VARCHAR(20)" gives 20, while "TEXT" has none and gives 0.
    const size_t open = declared.rfind('(');
    if (open == std::string_view::npos) return 0;
    int size = 0;
    // Reading stops at the first character that is not a digit, so "(20 CHAR)" gives 20 and
    // "(MAX)" gives 0. The cast is needed because isdigit is undefined for a negative char.
    for (size_t i = open + 1; i < declared.size() && std::isdigit(static_cast<unsigned char>(declared[i])); ++i) {
        size = size * 10 + (declared[i] - '0');
        // Capped within the loop, so that a long row of digits never overflows the int: the
        // largest value reached is 320009. The cap also leaves room for the NUL describedType
        // adds, as 32001 still fits the 16-bit sqllen.
        if (size > 32000) return 32000;
    }
    return size;
}

}  // namespace

struct sqlda* sqldaAt(const DescribedVariable& reference) {
    if (reference.address == nullptr) return nullptr;
    // The C++ overload of sqlasetv says which of the two it is; a C caller
    // leaves it to the record's identifier.
    const int kind = VANTOR_HOST_KIND(int(reference.object >> 40));
    if (kind == VANTOR_HOST_SQLDA) return static_cast<struct sqlda*>(reference.address);
    if (kind != VANTOR_HOST_SQLDA_POINTER && identifiedAt(reference.address))
        return static_cast<struct sqlda*>(reference.address);
    struct sqlda* pointed = nullptr;
    std::memcpy(&pointed, reference.address, sizeof pointed);
    return pointed;
}

Status readSqlda(const DescribedVariable& reference, Descriptor& into, uint64_t version, const std::string& where) {
    struct sqlda* da = nullptr;
    if (Status status = checkedSqlda(reference, where, da); !status.ok()) return status;
    if (da->sqld > da->sqln)
        return badSqlda(sqlcodes::invalidCall, where,
                        "the SQLDA uses " + std::to_string(da->sqld) + " entries (sqld) but has " +
                            std::to_string(da->sqln) + " (sqln)");
    into.resize(size_t(da->sqld));
    [[maybe_unused]] const bool arrays = holdsArrays(*da);
    uint32_t arrayEntries = 0;
    for (int i = 0; i < da->sqld; ++i) {
        const struct sqlvar& entry = da->sqlvar[i];
        const int type = entry.sqltype & ~1;
        const bool withIndicator = (entry.sqltype & 1) != 0;
        auto which = [i] { return "SQLDA entry " + std::to_string(i); };
        if (!fitsHostType(type, entry.sqllen))
            return badSqlda(sqlcodes::invalidCall, where,
                            which() + " has type " + std::to_string(entry.sqltype) + " and length " +
                                std::to_string(entry.sqllen) + ", which no host variable has");
        if (entry.sqldata == nullptr)
            return badSqlda(sqlcodes::invalidDescriptorAddress, where, which() + " has a null sqldata");
        if (withIndicator && entry.sqlind == nullptr)
            return badSqlda(sqlcodes::invalidDescriptorAddress, where,
                            which() + " has an odd type (with indicator) but a null sqlind");
        DescribedVariable& variable = into.variables[size_t(i)];
        // What an SQLDA holds is the program's own description: the
        // declared type and length hold.
        describe(variable, type, entry.sqllen, 0, 0);
        variable.address = entry.sqldata;
        variable.indicator = withIndicator ? entry.sqlind : nullptr;
#if SQLDA_ARRAYS
        if (arrays) {
            const int32_t elements = entry.sqlelems;
            // What the run-time reads or writes: elements sqllen bytes
            // apart, and as many shorts.  No object of the program spans
            // more than 2^31 bytes here, so a count past that is no count.
            if (elements < 1 || (elements > 1 && entry.sqllen < 1) || int64_t(elements) * entry.sqllen > INT32_MAX)
                return badSqlda(sqlcodes::hostArrayMisuse, where,
                                which() + " has sqlelems " + std::to_string(elements) +
                                    ": an SQLDA2 entry counts from 1 (a single value) up to the elements at its "
                                    "sqldata, sqllen bytes each");
            if (elements > 1) {
                variable.elements = uint32_t(elements);
                variable.stride = uint32_t(entry.sqllen);
                variable.indicators = withIndicator ? uint32_t(elements) : 0;
                variable.object |= DescribedVariable::arrayMark;
                ++arrayEntries;
            }
        }
#endif
    }
    into.arrays = arrayEntries;
    into.allocated = true;
    into.fromSqlda = true;
    into.broken = false;
    into.version = version;
    return {};
}

DescribedType describedType(db::TypeClass type, std::string_view declared) {
    switch (type) {
    case db::TypeClass::Integer: return {496, 8};
    case db::TypeClass::Real:
    case db::TypeClass::Numeric: return {480, 8};
    case db::TypeClass::Boolean: return {500, 2};
    case db::TypeClass::Date: return {384, 10};
    case db::TypeClass::Time: return {388, 8};
    case db::TypeClass::Timestamp: return {460, 33};
    case db::TypeClass::Text: {
        const int size = declaredSize(declared);
        return {460, size > 0 ? size + 1 : unsizedText};
    }
    case db::TypeClass::Blob: {
        // Bytes keep their NULs only in an entry of their own type.
        const int size = declaredSize(declared);
        return {sqlBytesType, size > 0 ? size : unsizedText};
    }
    case db::TypeClass::Unknown: break;
    }
    return {460, unsizedText};
}

Status describeInto(const DescribedVariable& reference, db::Statement& statement, Success& success,
                    const std::string& where) {
    struct sqlda* da = nullptr;
    if (Status status = checkedSqlda(reference, where, da); !status.ok()) return status;
    const int columns = statement.columnCount();
    if (columns > 32767) return badSqlda(sqlcodes::invalidCall, where, "the statement has more columns than an SQLDA holds");
    da->sqld = int16_t(columns);
    if (columns > da->sqln) {
        success.code = sqlcodes::descriptorTooSmall;
        return {};
    }
    for (int i = 0; i < columns; ++i) {
        const db::ColumnInfo column = statement.column(i);
        const DescribedType described = describedType(column.type, column.declaredType);
        struct sqlvar& entry = da->sqlvar[i];
        entry.sqltype = int16_t(described.sqlType + (statement.columnNullable(i) ? 1 : 0));
        entry.sqllen = int16_t(described.length);
        const size_t length = std::min(column.name.size(), sizeof entry.sqlname.data);
        std::memset(entry.sqlname.data, 0, sizeof entry.sqlname.data);
        std::memcpy(entry.sqlname.data, column.name.data(), length);
        entry.sqlname.length = int16_t(length);
    }
    return {};
}

}  // namespace vantor::runtime
