// SQL descriptors: the thread's descriptors and the work of the calls that
// use them (see sql_descriptors.h).
#include "runtime/sql_descriptors.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

#include "interface/code_table.h"
#include "runtime/convert.h"

namespace vantor::runtime {

namespace {

// Counted in bytes and checked by Work::name for a name held in a host variable; a name written in
// the statement ("=name") passes without this check. The message there spells out 128, so the two
// must change together.
constexpr size_t maxName = 128;
// The items of a descriptor allocated without WITH MAX.
constexpr int defaultMax = 100;

// The standard's type codes.
enum StandardType : int {
    typeCharacter = 1,
    typeNumeric = 2,
    typeDecimal = 3,
    typeInteger = 4,
    typeSmallint = 5,
    typeFloat = 6,
    typeReal = 7,
    typeDouble = 8,
    typeDatetime = 9,
    typeVarchar = 12,
    typeBoolean = 16,
    typeBigint = 25,
    typeBlob = 30,
};

// The description and the value are filled separately: describeItem and SET's TYPE, LENGTH and so
// on leave the value alone, and SET DATA leaves the description alone. An item may thus be
// described without holding a value, or hold one without having been described.
struct Item {
    // What DESCRIBE or SET says of the item.
    int type = typeVarchar;
    int length = 0;
    // The size given out for OCTET_LENGTH while the item has no value or a NULL. describeItem and
    // SET LENGTH keep it equal to length.
    int octetLength = 0;
    int precision = 0;
    int scale = 0;
    // Given out as 1 or 0. describeItem does not set it; its callers do, from the column, or as 1
    // for a parameter.
    int nullable = 1;
    int datetimeCode = 0;  // 1 DATE, 2 TIME, 3 TIMESTAMP
    std::string name;
    db::TypeClass typeClass = db::TypeClass::Unknown;
    // Its value: from SET DATA or INDICATOR, or the row a FETCH or
    // EXECUTE put there.
    bool hasData = false;
    // Tells which of the members below counts: integer for Integer, real for Real, text for the
    // rest but Null. The others may keep what an earlier value left. It means nothing while
    // hasData is false.
    db::ValueClass value = db::ValueClass::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;  // Text, Decimal and Blob
};

// Keeps 0 <= count <= max. max is set once, right after ALLOCATE creates the descriptor and before
// its first item is asked for, so items is sized one time and the address of an item holds until
// the descriptor is deallocated.
struct SqlDescriptor {
    std::string name;  // as allocated
    int max = defaultMax;
    int count = 0;
    std::vector<Item> items;  // `max` of them, made on first use
    // Takes a number from 1 to max and does not check it: the callers compare it with max or COUNT
    // first. With max 100, the first call makes 100 items and item(1) is items[0].
    Item& item(int number) {
        if (items.size() < size_t(max)) items.resize(size_t(max));
        return items[size_t(number - 1)];
    }
};

// Makes the key for names without regard to case, so "Emp" and "EMP" are one descriptor. The cast
// to unsigned char is needed because tolower is undefined for a negative char, such as a byte of a
// non-ASCII name.
std::string folded(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// The names every thread has allocated, so that a thread that names
// another's descriptor is told so.  Never destroyed: threads may end after
// the program's statics are gone.
struct Allocated {
    // Guards names, the one thing here that threads share. A thread's own byName and dropped are
    // thread-local and need no lock.
    std::mutex mutex;
    // A multiset, because two threads may each allocate a descriptor of the same name. Each then
    // has an entry of its own, and taking one out must leave the other's in place.
    std::multiset<std::string> names;
};
// Initialization of a function's static is done once even when several threads get here together,
// so the first call needs no lock.
Allocated& allocated() {
    static Allocated* all = new Allocated;
    return *all;
}

// One thread's descriptors. A key is in byName or in dropped but not in both: ALLOCATE takes it
// out of dropped, DEALLOCATE moves it there. When the thread ends, the destructor withdraws the
// names it still had from the shared list, so other threads are no longer told that they belong to
// someone.
struct ThreadDescriptors {
    std::map<std::string, SqlDescriptor> byName;  // by folded name
    std::set<std::string> dropped;                // deallocated, not allocated again
    ~ThreadDescriptors() {
        Allocated& all = allocated();
        std::lock_guard<std::mutex> lock(all.mutex);
        // Erased through the iterator, which removes one entry. Erasing by key would also remove
        // the entries of other threads that use the same name.
        for (const auto& [key, descriptor] : byName) {
            auto found = all.names.find(key);
            if (found != all.names.end()) all.names.erase(found);
        }
    }
};
thread_local ThreadDescriptors threadDescriptors;

// Picks the most exact of three reasons. A name this thread deallocated comes first, even if
// another thread has one of that name now; then a name some other thread holds; otherwise the name
// was not allocated. The lock is taken for the second question alone.
__attribute__((cold)) Failure notAllocated(const std::string& name) {
    const std::string key = folded(name);
    std::string why = "is not allocated: ALLOCATE DESCRIPTOR it first";
    if (threadDescriptors.dropped.count(key) != 0) {
        why = "was deallocated: ALLOCATE DESCRIPTOR it again before using it";
    } else {
        Allocated& all = allocated();
        std::lock_guard<std::mutex> lock(all.mutex);
        if (all.names.count(key) != 0)
            why = "belongs to another thread: a descriptor is used by the thread that allocated it";
    }
    return {sqlcodes::descriptorNotAllocated, "", "descriptor " + name + " " + why};
}

// The pointer leads into a std::map, so it stays good while other descriptors are allocated or
// deallocated, and ends with the DEALLOCATE of this one.
Outcome<SqlDescriptor*> findDescriptor(const std::string& name) {
    auto found = threadDescriptors.byName.find(folded(name));
    if (found == threadDescriptors.byName.end()) return notAllocated(name);
    return &found->second;
}

// A host variable's value, read as a value of the database.
struct HostValue {
    // Says which member below holds the value. Null, the default, is also how a negative indicator
    // is passed on.
    db::ValueClass kind = db::ValueClass::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;
};

// Copies with memcpy, so the variable need not be aligned or be of exactly the type used here. The
// detour through the unsigned type keeps the sign bit from spreading: the byte 0xFF gives 255 when
// unsigned and -1 when signed. Sizes other than 1, 2 and 4 are read as 8 bytes.
int64_t loadInteger(const DescribedVariable& v, bool& beyond) {
    beyond = false;
    switch (v.size) {
    case 1: { int8_t x; std::memcpy(&x, v.address, 1); return v.isUnsigned ? int64_t(uint8_t(x)) : x; }
    case 2: { int16_t x; std::memcpy(&x, v.address, 2); return v.isUnsigned ? int64_t(uint16_t(x)) : x; }
    case 4: { int32_t x; std::memcpy(&x, v.address, 4); return v.isUnsigned ? int64_t(uint32_t(x)) : x; }
    default: {
        int64_t x;
        std::memcpy(&x, v.address, 8);
        // An unsigned value of 2^63 or more has no int64_t: 18446744073709551615 would come out as
        // -1. The flag lets readHost refuse it.
        if (v.isUnsigned && x < 0) beyond = true;
        return x;
    }
    }
}

Outcome<HostValue> readHost(const DescribedVariable& v, const std::string& what) {
    HostValue value;
    // Tested before the data is touched, so a NULL needs no valid contents in its variable,
    // whatever its form.
    if (v.indicator != nullptr && *v.indicator < 0) return value;
    const char* data = static_cast<const char*>(v.address);
    switch (v.form) {
    case HostForm::Integer:
    case HostForm::Flag: {
        bool beyond = false;
        value.kind = db::ValueClass::Integer;
        value.integer = loadInteger(v, beyond);
        if (beyond) return Failure{sqlcodes::valueOutOfRange, "", what + ": the value is beyond 64-bit integers"};
        return value;
    }
    case HostForm::Real:
        value.kind = db::ValueClass::Real;
        if (v.size == 4) {
            float x;
            std::memcpy(&x, data, sizeof x);
            value.real = x;
        } else {
            std::memcpy(&value.real, data, sizeof value.real);
        }
        return value;
    case HostForm::Text:
    case HostForm::Date:
    case HostForm::Time:
        value.kind = db::ValueClass::Text;
        // strnlen stops at the terminator or at the end of the array, so an array filled to the
        // last byte without a terminator is read whole and not beyond.
        value.text.assign(data, strnlen(data, v.length));
        return value;
    case HostForm::Fixed: {
        // A fixed-length array is padded with blanks, which are not part of the value: "AB   "
        // becomes "AB", and an array of nothing but blanks becomes the empty text, not NULL.
        size_t length = strnlen(data, v.length);
        while (length > 0 && data[length - 1] == ' ') --length;
        value.kind = db::ValueClass::Text;
        value.text.assign(data, length);
        return value;
    }
    case HostForm::Bytes: {
        // A positive indicator gives the number of bytes in use, as far as the variable reaches.
        // With a length of 100, an indicator of 12 takes 12 bytes; 200, 0 or no indicator takes
        // all 100.
        size_t length = v.length;
        if (v.indicator != nullptr && *v.indicator > 0 && size_t(*v.indicator) < length) length = size_t(*v.indicator);
        value.kind = db::ValueClass::Blob;
        value.text.assign(data, length);
        return value;
    }
    case HostForm::CountedBytes: {
        // The data starts with a two-byte count, and the bytes follow it. The count is the
        // program's, so it is held to the variable: a count of 300 in a variable of length 200
        // takes 200 bytes, and a negative count takes none.
        int16_t count = 0;
        std::memcpy(&count, data, sizeof count);
        value.kind = db::ValueClass::Blob;
        value.text.assign(data + sizeof count, count < 0 ? 0 : std::min<size_t>(size_t(count), v.length));
        return value;
    }
    // These forms leave the switch and end in the failure below. As there is no default, a
    // compiler that checks switches can point out a form added later.
    case HostForm::Unset:
    case HostForm::Sqlda: break;
    }
    return Failure{sqlcodes::invalidCall, "", what + ": the host variable has a type the run-time does not know"};
}

// One value as a row of one column, for the conversions into host
// variables (storeOutput).
class ValueRow final : public db::Row {
public:
    // Keeps a view of the text, not a copy, so the text must outlive the row. The uses here build
    // the row inside the call of storeOutput from an item that stays in its descriptor.
    ValueRow(db::ValueClass kind, int64_t integer, double real, std::string_view text)
        : kind_(kind), integer_(integer), real_(real), text_(text) {}
    // There is one column, and the accessors ignore the index they are given; callers pass 0. text
    // and bytes give the same view, so a Blob and a Text need no separate storage.
    int columnCount() const override { return 1; }
    bool isNull(int) const override { return kind_ == db::ValueClass::Null; }
    int64_t integer(int) const override { return integer_; }
    double real(int) const override { return real_; }
    std::string_view text(int) const override { return text_; }
    db::ValueClass valueClass(int) const override { return kind_; }
    std::string_view bytes(int) const override { return text_; }

private:
    db::ValueClass kind_;
    int64_t integer_;
    double real_;
    std::string_view text_;
};

// Reads a section's lines and the host variables they name.
class Work {
public:
    // Views the section's text, which must outlive this object. Lines and host variables are both
    // taken in sequence, so callers must read the lines in the order they were written for each
    // "?" to meet its own variable.
    Work(Call& call) : call_(call), text_(call.calledSection->sql) {}
    bool more() const { return at_ <= text_.size() && !ended_; }
    // Splits at newlines, the last line needing none. "allocate\n=D" gives "allocate" and "=D";
    // after that, calls return an empty line, so an optional line that is absent reads like an
    // empty one. A newline at the very end counts as the start of one more, empty line.
    std::string_view line() {
        if (at_ > text_.size()) {
            ended_ = true;
            return {};
        }
        const size_t end = std::min(text_.find('\n', at_), text_.size());
        std::string_view piece = text_.substr(at_, end - at_);
        at_ = end + 1;
        return piece;
    }
    // True as soon as the last line has been taken, which is what the item loops of setValue and
    // getValue test before they read another.
    bool ended() const { return at_ > text_.size(); }
    Call& call() { return call_; }

    // Hands out the input variables one after another, and fails when a statement has more "?"
    // than variables.
    Outcome<const DescribedVariable*> input(const std::string& what) {
        if (call_.input == nullptr || nextInput_ >= call_.input->count)
            return invalid(call_.where() + ": " + what + " has no input host variable");
        return &call_.input->variables[nextInput_++];
    }
    Outcome<const DescribedVariable*> output(const std::string& what) {
        if (call_.output == nullptr || nextOutput_ >= call_.output->count)
            return invalid(call_.where() + ": " + what + " has no output host variable");
        return &call_.output->variables[nextOutput_++];
    }
    // A name: "=name", "?" the next input, "?k" input k.
    Outcome<std::string> name(std::string_view spec) {
        // The name as written in the statement, returned without the length check below.
        if (!spec.empty() && spec[0] == '=') return std::string(spec.substr(1));
        if (spec.empty() || spec[0] != '?') return invalid(call_.where() + " names no descriptor");
        const DescribedVariable* v = nullptr;
        if (spec.size() > 1) {
            // Reads the one character after "?" as an index from 0, so "?2" is the third variable.
            // A character below '0' wraps to a huge number and is refused by the comparison with
            // count. This form does not advance nextInput_, so plain "?" entries go on where they
            // were.
            const size_t k = size_t(spec[1] - '0');
            if (call_.input == nullptr || k >= call_.input->count)
                return invalid(call_.where() + ": the descriptor name's host variable is missing");
            v = &call_.input->variables[k];
        } else {
            Outcome<const DescribedVariable*> given = input("the descriptor name");
            if (!given) return given.error();
            v = *given;
        }
        Outcome<HostValue> held = readHost(*v, call_.where());
        if (!held) return held.error();
        // A NULL variable ends here too, as its kind is Null and not Text.
        if (held->kind != db::ValueClass::Text)
            return Failure{sqlcodes::typeMismatch, "", call_.where() + ": a descriptor name is held in a char array"};
        // Measured after readHost has cut the terminator or the padding, so a fixed-length array
        // wider than 128 bytes may still hold a valid name.
        if (held->text.empty() || held->text.size() > maxName)
            return Failure{sqlcodes::descriptorName, "",
                           call_.where() + ": the descriptor name held in the host variable is " +
                               (held->text.empty() ? "empty" : "longer than 128 bytes")};
        return std::move(held->text);
    }
    // A value: "?", "#n" or "'text".
    Outcome<HostValue> value(std::string_view spec, const std::string& what) {
        HostValue value;
        if (spec.empty()) return invalid(call_.where() + ": " + what + " has no value");
        // A number from the statement: "#12" gives 12 and "#-1" gives -1.
        if (spec[0] == '#') {
            value.kind = db::ValueClass::Integer;
            std::from_chars(spec.data() + 1, spec.data() + spec.size(), value.integer);
            return value;
        }
        // The text runs to the end of the line and has no closing quote, so a quote inside it
        // needs no doubling: "'it's" gives it's.
        if (spec[0] == '\'') {
            value.kind = db::ValueClass::Text;
            value.text = std::string(spec.substr(1));
            return value;
        }
        // What starts with neither mark takes the next input variable, so values are matched to
        // variables in the order the entries are read.
        Outcome<const DescribedVariable*> given = input(what);
        if (!given) return given.error();
        return readHost(**given, call_.where() + ": " + what);
    }
    // A whole number from whatever form the value has: an integer as it is, a text made up wholly
    // of a number, or a real without a fraction. The text "12" and the real 12.0 both give 12,
    // while "12a", "" and 12.5 are refused, as are a NULL and a Blob.
    Outcome<int64_t> number(std::string_view spec, const std::string& what) {
        Outcome<HostValue> given = value(spec, what);
        if (!given) return given.error();
        if (given->kind == db::ValueClass::Integer) return given->integer;
        int64_t n = 0;
        if (given->kind == db::ValueClass::Text) {
            // Comparing end with the end of the text is what refuses trailing characters;
            // from_chars alone would read 12 from "12a" and report success.
            auto [end, error] = std::from_chars(given->text.data(), given->text.data() + given->text.size(), n);
            if (error == std::errc() && end == given->text.data() + given->text.size()) return n;
        }
        if (given->kind == db::ValueClass::Real && given->real == double(int64_t(given->real)))
            return int64_t(given->real);
        return Failure{sqlcodes::typeMismatch, "",
                       call_.where() + ": " + what + " is a whole number, and its host variable holds " +
                           (given->kind == db::ValueClass::Null ? "NULL" : "none")};
    }

private:
    Call& call_;
    std::string_view text_;
    size_t at_ = 0;
    bool ended_ = false;
    // Counts the variables that plain "?" entries have used. Inputs and outputs are counted apart,
    // since they come from two lists.
    uint32_t nextInput_ = 0;
    uint32_t nextOutput_ = 0;
};

// SET may name items up to WITH MAX, GET only up to COUNT; the caller passes the limit that
// applies, and get chooses the words for it.
__attribute__((cold)) Failure badItemNumber(const SqlDescriptor& d, int64_t number, int limit, bool get) {
    return {sqlcodes::descriptorIndex, "",
            "descriptor " + d.name + " has no item " + std::to_string(number) + ": items count from 1 to " +
                std::to_string(limit) + (get ? " (its COUNT)" : " (its WITH MAX)")};
}

// The declared size of a type, the n of its "(n" or "(n,s)", and the s.
void declaredSizes(std::string_view declared, int& size, int& scale) {
    // "decimal(10,2)" gives 10 and 2, "varchar(80)" gives 80 and 0, and a type without parentheses
    // gives 0 and 0, which callers take as no declared size.
    size = 0;
    scale = 0;
    const size_t open = declared.find('(');
    if (open == std::string_view::npos) return;
    size_t i = open + 1;
    // The bound on size stops the loop once six digits are in, so the result is at most 999999 and
    // the multiplication cannot overflow an int.
    while (i < declared.size() && std::isdigit(static_cast<unsigned char>(declared[i])) && size < 100000)
        size = size * 10 + (declared[i++] - '0');
    if (i < declared.size() && declared[i] == ',') {
        ++i;
        while (i < declared.size() && std::isdigit(static_cast<unsigned char>(declared[i])) && scale < 100000)
            scale = scale * 10 + (declared[i++] - '0');
    }
}

// Only the declared type is folded, so word must be given in lower case. It matches anywhere in
// the declaration: "dec" finds both DEC(5) and DECIMAL(5).
bool mentions(std::string_view declared, std::string_view word) {
    return folded(declared).find(word) != std::string::npos;
}

// An item's type from a column's or parameter's type and declared type.
void describeItem(Item& item, db::TypeClass type, std::string_view declared) {
    // Called again on items that were described before, so precision, scale and the datetime code
    // are cleared first and then set by the types that have them. Name and nullable are left to
    // the caller.
    int size = 0, scale = 0;
    declaredSizes(declared, size, scale);
    item.typeClass = type;
    item.precision = 0;
    item.scale = 0;
    item.datetimeCode = 0;
    switch (type) {
    case db::TypeClass::Integer:
        // The type class says no more than integer, so the width comes from the declared words,
        // and 4 bytes is what remains when none is found: "INT8" gives typeBigint and 8, "INTEGER"
        // gives typeInteger and 4.
        if (mentions(declared, "smallint") || mentions(declared, "int2")) item.type = typeSmallint, item.length = 2;
        else if (mentions(declared, "bigint") || mentions(declared, "int8")) item.type = typeBigint, item.length = 8;
        else item.type = typeInteger, item.length = 4;
        break;
    case db::TypeClass::Real:
        if (mentions(declared, "real") || mentions(declared, "float4")) item.type = typeReal, item.length = 4;
        else item.type = typeDouble, item.length = 8;
        break;
    case db::TypeClass::Numeric:
        // decimal(10,2) becomes typeDecimal with precision 10, scale 2 and length 10; any
        // declaration without "dec" becomes typeNumeric.
        item.type = mentions(declared, "dec") ? typeDecimal : typeNumeric;
        item.precision = size;
        item.scale = scale;
        item.length = size;
        break;
    case db::TypeClass::Boolean: item.type = typeBoolean, item.length = 1; break;
    case db::TypeClass::Date: item.type = typeDatetime, item.datetimeCode = 1, item.length = 10; break;
    case db::TypeClass::Time: item.type = typeDatetime, item.datetimeCode = 2, item.length = 8; break;
    case db::TypeClass::Timestamp: item.type = typeDatetime, item.datetimeCode = 3, item.length = 26; break;
    case db::TypeClass::Blob: item.type = typeBlob, item.length = size; break;
    case db::TypeClass::Text:
    case db::TypeClass::Unknown: {
        // "var" must be ruled out because "varchar" and "character varying" contain "char" as
        // well. character(12) gives typeCharacter and 12; text, having no size, gives typeVarchar
        // and the stand-by length 255.
        const bool fixed = (mentions(declared, "char") && !mentions(declared, "var") && !mentions(declared, "varying"));
        item.type = fixed ? typeCharacter : typeVarchar;
        item.length = size > 0 ? size : 255;
        break;
    }
    }
    item.octetLength = item.length;
}

// The columns of a statement into a descriptor; COUNT the number needed
// even when WITH MAX is smaller, which is refused.  The first `hidden`
// columns are the backend's own (the row identity a cursor FOR UPDATE
// reads on SQLite), not the program's.
Status describeColumns(SqlDescriptor& d, db::Statement& statement, const std::string& where, int hidden = 0) {
    // Columns are numbered without the hidden ones: with 4 columns and 1 hidden, items 1 to 3
    // describe the statement's columns 1 to 3, counted from 0.
    const int columns = statement.columnCount() - hidden;
    if (columns > d.max) {
        // On refusal COUNT becomes 0, so that a later GET finds no items of an earlier statement;
        // the number needed is told in the message.
        d.count = 0;
        return Failure{sqlcodes::descriptorCount, "",
                       where + ": the statement has " + std::to_string(columns) + " columns and descriptor " + d.name +
                           " holds " + std::to_string(d.max) + " items (WITH MAX): allocate it WITH MAX " +
                           std::to_string(columns)};
    }
    d.count = columns;
    for (int i = 0; i < columns; ++i) {
        const db::ColumnInfo column = statement.column(i + hidden);
        Item& item = d.item(i + 1);
        describeItem(item, column.type, column.declaredType);
        item.name = column.name;
        item.nullable = statement.columnNullable(i + hidden) ? 1 : 0;
    }
    return {};
}

// The current row into the descriptor's items, described as its columns;
// the row reads the program's columns only, past any the statement has
// before them.
Status storeRowInto(SqlDescriptor& d, db::Statement& statement, const db::Row& row, const std::string& where) {
    // The hidden columns are those the statement has beyond the row. EXECUTE passes the statement
    // as its own row, which gives 0; FETCH passes the cursor, which may show fewer. A row too wide
    // for the descriptor is refused here, before any value is copied.
    if (Status status = describeColumns(d, statement, where, statement.columnCount() - row.columnCount());
        !status.ok())
        return status;
    for (int i = 0; i < d.count; ++i) {
        Item& item = d.item(i + 1);
        item.hasData = true;
        item.value = row.valueClass(i);
        // Without this, a NULL or a number would leave the text of the previous row in the item.
        item.text.clear();
        switch (item.value) {
        case db::ValueClass::Null: break;
        case db::ValueClass::Integer: item.integer = row.integer(i); break;
        case db::ValueClass::Real: item.real = row.real(i); break;
        case db::ValueClass::Decimal:
        // The item takes a copy of its own, because it must keep the value after the statement has
        // moved to another row.
        case db::ValueClass::Text: item.text = std::string(row.text(i)); break;
        case db::ValueClass::Blob: item.text = std::string(row.bytes(i)); break;
        }
    }
    return {};
}

// The descriptor's items 1 to COUNT as the input variables of a statement.
struct InputItems {
    // Its variables point into indicators and into the SQL descriptor's items and own nothing, so
    // this object must live, and those items stay unchanged, for as long as the call reads its
    // input.
    Descriptor descriptor;
    std::vector<int16_t> indicators;
};

Status inputsFrom(SqlDescriptor& d, InputItems& into, const std::string& where) {
    // Both lists get their full size before the loop takes addresses in them; growing them later
    // would move the elements.
    into.descriptor.resize(size_t(d.count));
    into.indicators.assign(size_t(d.count), 0);
    for (int i = 0; i < d.count; ++i) {
        Item& item = d.item(i + 1);
        DescribedVariable& v = into.descriptor.variables[size_t(i)];
        // COUNT may cover items that were not set: after SET COUNT = 3 with values for 1 and 2,
        // item 3 is refused here, not sent as NULL.
        if (!item.hasData)
            return Failure{sqlcodes::invalidCall, "",
                           where + ": item " + std::to_string(i + 1) + " of descriptor " + d.name +
                               " has no value: SET DESCRIPTOR " + d.name + " VALUE " + std::to_string(i + 1) +
                               " DATA = ..."};
        switch (item.value) {
        case db::ValueClass::Null:
            describe(v, 460, 1, 0, 0);
            // A NULL has no data to point at, so the variable borrows the address of its
            // indicator; the indicator of -1 is what makes it NULL.
            v.address = &into.indicators[size_t(i)];
            into.indicators[size_t(i)] = -1;
            v.indicator = &into.indicators[size_t(i)];
            break;
        case db::ValueClass::Integer:
            describe(v, 496, 8, 0, 0);
            v.address = &item.integer;
            break;
        case db::ValueClass::Real:
            describe(v, 480, 8, 0, 0);
            v.address = &item.real;
            break;
        case db::ValueClass::Decimal:
        case db::ValueClass::Text:
            // The length includes the terminator a std::string keeps after its text, so "abc" is
            // described with 4. describe gets at most 65535, and the true length is set after it,
            // so a text of 70000 bytes still goes in whole with 70001.
            describe(v, 460, int(std::min<size_t>(item.text.size() + 1, 65535)), 0, 0);
            v.length = uint32_t(item.text.size() + 1);
            v.address = item.text.data();
            break;
        case db::ValueClass::Blob:
            describe(v, 460, int(std::min<size_t>(item.text.size(), 65535)), 0, 0);
            // Set after describe, which was given the code used for text: as Bytes the value has
            // its exact length, with no terminator counted, and may contain zero bytes.
            v.form = HostForm::Bytes;
            v.length = uint32_t(item.text.size());
            v.address = item.text.data();
            break;
        }
    }
    into.descriptor.allocated = true;
    into.descriptor.fromSqlda = true;
    into.descriptor.version = RuntimeState::nextDescriptorVersion();
    return {};
}

// --- ALLOCATE, DEALLOCATE, SET and GET DESCRIPTOR.

Status allocateDescriptor(Work& work, const std::string& name) {
    int64_t max = defaultMax;
    // An empty line means no WITH MAX and leaves the default of 100. When both the name and the
    // maximum are host variables, the name's has been taken already, so this reads the one after
    // it.
    if (std::string_view spec = work.line(); !spec.empty()) {
        Outcome<int64_t> given = work.number(spec, "WITH MAX");
        if (!given) return given.error();
        if (*given < 1 || *given > 32767)
            return Failure{sqlcodes::descriptorIndex, "",
                           "descriptor " + name + ": WITH MAX " + std::to_string(*given) +
                               " is outside 1 to 32767"};
        max = *given;
    }
    const std::string key = folded(name);
    // Looks at this thread alone; another thread may have a descriptor of the same name. The
    // checks all come before the descriptor is created, so a refused ALLOCATE leaves nothing
    // behind.
    if (threadDescriptors.byName.count(key) != 0)
        return Failure{sqlcodes::descriptorAllocated, "",
                       "descriptor " + name + " is allocated already in this thread: DEALLOCATE DESCRIPTOR it first"};
    SqlDescriptor& d = threadDescriptors.byName[key];
    d.name = name;
    d.max = int(max);
    threadDescriptors.dropped.erase(key);
    Allocated& all = allocated();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.names.insert(key);
    return {};
}

Status deallocateDescriptor(const std::string& name) {
    const std::string key = folded(name);
    auto found = threadDescriptors.byName.find(key);
    if (found == threadDescriptors.byName.end()) return notAllocated(name);
    // Destroys the items with the descriptor; from here on a pointer that findDescriptor gave for
    // this name is invalid.
    threadDescriptors.byName.erase(found);
    threadDescriptors.dropped.insert(key);
    Allocated& all = allocated();
    std::lock_guard<std::mutex> lock(all.mutex);
    // Takes out one entry, since other threads may have theirs under the same key.
    if (auto mine = all.names.find(key); mine != all.names.end()) all.names.erase(mine);
    return {};
}

// Works on a copy of the item and puts it back after the last entry, so a failure in the third
// entry leaves the descriptor as if the first two had not been given.
Status setValue(Work& work, SqlDescriptor& d) {
    Outcome<int64_t> number = work.number(work.line(), "VALUE");
    if (!number) return number.error();
    if (*number < 1 || *number > d.max) return badItemNumber(d, *number, d.max, false);
    // Every item's value is read before any changes the descriptor.
    Item item = d.item(int(*number));
    while (!work.ended()) {
        std::string_view entry = work.line();
        // Splits at the first "=", so the value may contain more of them: "DATA='a=b" is the word
        // DATA and the text a=b.
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos) return invalid(work.call().where() + ": an item without a value");
        const std::string word(entry.substr(0, equals));
        const std::string_view spec = entry.substr(equals + 1);
        const std::string what = "item " + word + " of VALUE " + std::to_string(*number) + " of descriptor " + d.name;
        if (word == "DATA") {
            Outcome<HostValue> value = work.value(spec, what);
            if (!value) return value.error();
            // Set for a NULL variable as well: the item then holds a value, which is NULL, and can
            // be used as input. That differs from an item that was not set.
            item.hasData = true;
            item.value = value->kind;
            item.integer = value->integer;
            item.real = value->real;
            item.text = std::move(value->text);
            continue;
        }
        Outcome<int64_t> n = work.number(spec, what);
        if (!n) return n.error();
        // Entries apply in the order written. A negative INDICATOR turns the item into a NULL, and
        // a DATA after it would replace that; an INDICATOR of 0 or more changes nothing.
        if (word == "TYPE") item.type = int(*n);
        else if (word == "LENGTH") item.length = item.octetLength = int(*n);
        else if (word == "PRECISION") item.precision = int(*n);
        else if (word == "SCALE") item.scale = int(*n);
        else if (word == "INDICATOR" && *n < 0) item.hasData = true, item.value = db::ValueClass::Null;
    }
    d.item(int(*number)) = std::move(item);
    // COUNT grows to take in the item but does not shrink: setting VALUE 3 at COUNT 1 makes it 3,
    // and setting VALUE 1 afterwards leaves it at 3.
    if (*number > d.count) d.count = int(*number);
    return {};
}

// The lines after the number are item names, one for each output variable. The number is held to
// COUNT, not to WITH MAX, so items left over from a wider row cannot be read.
Status getValue(Work& work, SqlDescriptor& d) {
    Outcome<int64_t> number = work.number(work.line(), "VALUE");
    if (!number) return number.error();
    if (*number < 1 || *number > d.count) return badItemNumber(d, *number, d.count, true);
    Item& item = d.item(int(*number));
    bool truncated = false;
    while (!work.ended()) {
        const std::string word(work.line());
        const std::string what = "item " + word + " of VALUE " + std::to_string(*number) + " of descriptor " + d.name;
        // Taken before the word is looked at, so a DATA that is NULL and stores nothing still uses
        // up its variable and the next word meets the right one.
        Outcome<const DescribedVariable*> target = work.output(what);
        if (!target) return target.error();
        Status stored;
        // Sends a number through storeOutput as a row of one column, so the target may have any
        // type that storeOutput converts an integer to.
        auto integer = [&](int64_t n) {
            return storeOutput(ValueRow(db::ValueClass::Integer, n, 0, {}), 0, db::TypeClass::Integer, **target,
                               work.call().dateFormat(), truncated);
        };
        // An item without a value counts as NULL for INDICATOR and the lengths; DATA alone tells
        // the two apart and refuses the first.
        const bool null = !item.hasData || item.value == db::ValueClass::Null;
        if (word == "DATA") {
            if (!item.hasData)
                return Failure{sqlcodes::invalidCall, "", what + " holds no value: FETCH a row into it or SET it"};
            // A NULL leaves the variable as it is: INDICATOR tells it.
            if (null) continue;
            stored = storeOutput(ValueRow(item.value, item.integer, item.real, item.text), 0, item.typeClass,
                                 **target, work.call().dateFormat(), truncated);
        } else if (word == "INDICATOR") {
            stored = integer(null ? -1 : 0);
        } else if (word == "NAME") {
            stored = storeOutput(ValueRow(db::ValueClass::Text, 0, 0, item.name), 0, db::TypeClass::Text, **target,
                                 work.call().dateFormat(), truncated);
        } else if (word == "TYPE") {
            stored = integer(item.type);
        } else if (word == "LENGTH") {
            stored = integer(item.length);
        } else if (word == "OCTET_LENGTH" || word == "RETURNED_LENGTH") {
            // With a value, both words give its actual size: "abc" in a varchar(80) gives 3, the
            // integer -12 gives 3 for its characters, a real gives 8. For a NULL in that column
            // OCTET_LENGTH gives the described 80 and RETURNED_LENGTH gives 0.
            int64_t length = item.octetLength;
            if (!null) {
                if (item.value == db::ValueClass::Integer) length = int64_t(std::to_string(item.integer).size());
                else if (item.value == db::ValueClass::Real) length = 8;
                else length = int64_t(item.text.size());
            } else if (word == "RETURNED_LENGTH") {
                length = 0;
            }
            stored = integer(length);
        } else if (word == "PRECISION") {
            stored = integer(item.precision);
        } else if (word == "SCALE") {
            stored = integer(item.scale);
        } else if (word == "NULLABLE") {
            stored = integer(item.nullable);
        } else if (word == "DATETIME_INTERVAL_CODE") {
            stored = integer(item.datetimeCode);
        } else {
            return invalid(work.call().where() + ": unknown item " + word);
        }
        // Puts the item's name before the message, as storeOutput knows just the variable.
        // Variables filled by earlier words keep their new values.
        if (!stored.ok()) {
            Failure failure = std::move(stored.error());
            failure.message = what + ": " + failure.message;
            return failure;
        }
    }
    return {};
}

}  // namespace

// The first line is the operation and the second the descriptor's name; the rest depends on the
// operation. ALLOCATE and DEALLOCATE branch off before the lookup, the one because the name must
// not exist yet, the other because it does its own.
Status descriptorStatement(Call& call, Success& success) {
    Work work(call);
    const std::string operation(work.line());
    Outcome<std::string> name = work.name(work.line());
    if (!name) return name.error();
    if (operation == "allocate") return allocateDescriptor(work, *name);
    if (operation == "deallocate") return deallocateDescriptor(*name);
    Outcome<SqlDescriptor*> found = findDescriptor(*name);
    if (!found) return found.error();
    SqlDescriptor& d = **found;
    if (operation == "set-count") {
        Outcome<int64_t> count = work.number(work.line(), "COUNT of descriptor " + d.name);
        if (!count) return count.error();
        if (*count < 0 || *count > d.max)
            return Failure{sqlcodes::descriptorIndex, "",
                           "descriptor " + d.name + " holds " + std::to_string(d.max) +
                               " items (WITH MAX): COUNT " + std::to_string(*count) + " is outside 0 to " +
                               std::to_string(d.max)};
        // Moves the limit without touching the items: lowering COUNT hides items but keeps their
        // contents, and raising it may take in items that have no value yet.
        d.count = int(*count);
        return {};
    }
    if (operation == "set-value") return setValue(work, d);
    if (operation == "get-count") {
        Outcome<const DescribedVariable*> target = work.output("COUNT of descriptor " + d.name);
        if (!target) return target.error();
        return storeOutput(ValueRow(db::ValueClass::Integer, d.count, 0, {}), 0, db::TypeClass::Integer, **target,
                           call.dateFormat(), success.truncated);
    }
    if (operation == "get-value") return getValue(work, d);
    return invalid(call.where() + ": unknown descriptor operation " + operation);
}

// The first line of a use section is a number, and from_chars stops at the newline after it:
// "12\n=D" gives 12. A text that does not start with a number gives 0.
size_t descriptorUseTarget(const db::Section& use) {
    size_t target = 0;
    const std::string& text = use.sql;
    std::from_chars(text.data(), text.data() + text.size(), target);
    return target;
}

namespace {

// The descriptors a use section names: USING's and INTO's, null for none.
struct UsedDescriptors {
    // Both point into this thread's descriptors and may be the same one, when USING and INTO give
    // the same name.
    SqlDescriptor* in = nullptr;
    SqlDescriptor* out = nullptr;
    bool describeInput = false;
};

Status usedDescriptors(Call& call, UsedDescriptors& used) {
    Work work(call);
    work.line();  // the target, which dispatch found
    // USING's line comes before INTO's, and an empty line stands for one that is absent. Names
    // given as "?" therefore take their host variables in that order.
    for (SqlDescriptor** slot : {&used.in, &used.out}) {
        std::string_view spec = work.line();
        if (spec.empty()) continue;
        Outcome<std::string> name = work.name(spec);
        if (!name) return name.error();
        Outcome<SqlDescriptor*> found = findDescriptor(*name);
        if (!found) return found.error();
        *slot = *found;
    }
    // Reading past the last line gives an empty one, so a section without this line describes the
    // output columns.
    used.describeInput = work.line() == "input";
    return {};
}

// The call's input from USING's descriptor, or none, and no SQLDA of the
// generated code's for either side: the descriptors stand in for them.
Status takeInputs(Call& call, const UsedDescriptors& used, InputItems& inputs) {
    // Must come after usedDescriptors, which may read the descriptors' names from the call's own
    // input variables; once these are cleared, such a name could not be found.
    call.input = nullptr;
    call.output = nullptr;
    if (used.in == nullptr) return {};
    if (Status status = inputsFrom(*used.in, inputs, call.where()); !status.ok()) return status;
    call.input = &inputs.descriptor;
    return {};
}

}  // namespace

Status describeDescriptor(Call& call, Success&) {
    UsedDescriptors used;
    if (Status status = usedDescriptors(call, used); !status.ok()) return status;
    // Checked before needsPrepared and before entry.statement is dereferenced below.
    if (call.entry.section->kind != db::SectionKind::Dynamic || used.out == nullptr)
        return invalid(call.where() + ": DESCRIBE into an SQL descriptor describes a prepared statement");
    if (Status status = needsPrepared(call, "DESCRIBE"); !status.ok()) return status;
    db::Statement& statement = *call.entry.statement;
    SqlDescriptor& d = *used.out;
    if (!used.describeInput) return describeColumns(d, statement, call.where());
    const int parameters = statement.parameterCount();
    if (parameters > d.max)
        return Failure{sqlcodes::descriptorCount, "",
                       call.where() + ": the statement has " + std::to_string(parameters) +
                           " parameters and descriptor " + d.name + " holds " + std::to_string(d.max) +
                           " items (WITH MAX): allocate it WITH MAX " + std::to_string(parameters)};
    d.count = parameters;
    const std::vector<db::ParameterInfo> described =
        call.session.connection().describedParameters(statement, call.entry.text);
    for (int i = 0; i < parameters; ++i) {
        // The connection may describe fewer parameters than the statement has; the rest get a
        // default ParameterInfo, so every item up to COUNT is still described.
        const db::ParameterInfo parameter = size_t(i) < described.size() ? described[size_t(i)] : db::ParameterInfo();
        Item& item = d.item(i + 1);
        describeItem(item, parameter.type, parameter.declaredType);
        // The item may have described a column before, whose name must not be taken for a
        // parameter's.
        item.name.clear();
        item.nullable = 1;
    }
    return {};
}

Status executeDescriptor(Call& call, Success& success) {
    UsedDescriptors used;
    if (Status status = usedDescriptors(call, used); !status.ok()) return status;
    if (call.entry.section->kind != db::SectionKind::Dynamic)
        return invalid(call.where() + ": EXECUTE with SQL descriptors runs a prepared statement");
    // call.input points into this object, so it is declared here, outside takeInputs, and lives
    // until the statement has run.
    InputItems inputs;
    if (Status status = takeInputs(call, used, inputs); !status.ok()) return status;
    if (used.out == nullptr) return executePrepared(call, success);
    if (Status status = needsPrepared(call, "EXECUTE"); !status.ok()) return status;
    SectionEntry& entry = call.entry;
    // An open cursor reads from the same prepared statement, and stepping it here would take the
    // cursor's rows away.
    if (entry.cursor)
        return Failure{sqlcodes::cursorState, "24502",
                       "a cursor over statement " + entry.section->cursorName + " is open: CLOSE it before EXECUTE"};
    db::Statement& statement = *entry.statement;
    if (statement.columnCount() == 0) return notAQuery(call, "EXECUTE ... INTO");
    if (Status status = call.session.ensureTransaction(call.binding); !status.ok()) return status;
    if (Status status = bindInputs(call); !status.ok()) return status;
    ResetAfter reset{&statement};
    db::Result<bool> row = statement.step();
    if (!row) return failureFrom(row.error(), call.where());
    // No row is a success with the code notFound; the descriptor keeps its earlier description and
    // values.
    if (!*row) {
        success.code = sqlcodes::notFound;
        return {};
    }
    // Stored before the second step, because that step moves the statement off this row. When a
    // second row turns up, the call fails but the descriptor already holds the first one.
    if (Status status = storeRowInto(*used.out, statement, statement, call.where()); !status.ok()) return status;
    db::Result<bool> second = statement.step();
    if (!second) return failureFrom(second.error(), call.where());
    if (*second)
        return Failure{sqlcodes::moreThanOneRow, "",
                       call.where() + ": the statement gives more than one row: declare a cursor over it"};
    success.rows = 1;
    return {};
}

Status openDescriptor(Call& call, Success& success) {
    UsedDescriptors used;
    if (Status status = usedDescriptors(call, used); !status.ok()) return status;
    // Lives until openCursor returns, since the call's input points into it.
    InputItems inputs;
    if (Status status = takeInputs(call, used, inputs); !status.ok()) return status;
    return openCursor(call, success);
}

Status fetchDescriptor(Call& call, Success& success) {
    UsedDescriptors used;
    if (Status status = usedDescriptors(call, used); !status.ok()) return status;
    SectionEntry& entry = call.entry;
    if (used.out == nullptr) return invalid(call.where() + ": FETCH into an SQL descriptor names none");
    if (!entry.cursor)
        return Failure{sqlcodes::cursorState, "24501",
                       "cursor " + call.calledSection->cursorName + " is not open: OPEN it first"};
    // Cleared before the fetch, so that a fetch that fails does not leave the cursor marked as
    // standing on the previous row.
    entry.onRow = false;
    db::Result<bool> row = entry.cursor->fetch();
    if (!row) return failureFrom(row.error(), call.where());
    entry.onRow = *row;
    if (!*row) {
        success.code = sqlcodes::notFound;
        return {};
    }
    success.rows = 1;
    // The statement supplies the description and the cursor the values. If the row does not fit
    // the descriptor this fails, but the cursor has already moved to that row, so the next FETCH
    // reads the one after it.
    return storeRowInto(*used.out, *entry.statement, *entry.cursor, call.where());
}

}  // namespace vantor::runtime
