// Descriptors: the host variables that sqlaaloc and sqlasetv hand to the
// run-time for one statement, kept between calls so that a statement run
// again finds its descriptor allocated and only refreshes the addresses.
//
// A host variable arrives with its declared SQL type and length and, from
// the C++ overload of sqlasetv, the size and kind of the object at its
// address.  describe() turns both into the variable's form: how the
// conversions read and write it, never more bytes than the object has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor::runtime {

// The type a variable is kept with when sqlasetv gave type 0 and length 0:
// the generated code's form for a name that no declare section declared,
// which statements use only for an SQLDA (its address, or its pointer's).
constexpr int16_t sqldaReference = -1;

// The SQLDA's type for bytes (a BLOB or bytea column): sqldata is an
// int16_t count followed by sqllen bytes of room.
constexpr int sqlBytesType = 908;

inline int16_t keptType(int sqlType, int length) {
    return sqlType == 0 && length == 0 ? sqldaReference : int16_t(sqlType);
}

// How a host variable is read and written.
enum class HostForm : uint8_t {
    Unset,     // not described yet
    Integer,   // `size` bytes, signed unless `isUnsigned`
    Real,      // float (4) or double (8)
    Flag,      // a Boolean: an integer of `size` bytes described as one fixed character
    Text,      // 460: `length` bytes, NUL-terminated
    Fixed,     // 452: exactly `length` characters, blank padded
    Date,      // 384: `length` characters
    Time,      // 388: `length` characters
    Bytes,     // unsigned char: `length` bytes, NULs included
    // 908, an SQLDA's bytes entry: an int16_t count of bytes, then room for
    // `length` bytes
    CountedBytes,
    Sqlda,     // a reference to an SQLDA (sqlType sqldaReference), read by sqlda_access.h
};

// Why a variable cannot be used; sqlacall reports it, naming the variable.
enum class Misfit : uint8_t { None, BadShape, TooSmall };

// One host variable as sqlasetv describes it (the package records the
// statement's variables as db::HostVariable).
struct DescribedVariable {
    int16_t sqlType = 0;  // as declared; 0 until sqlasetv sets it; sqldaReference for an SQLDA
    uint16_t declaredLength = 0;
    HostForm form = HostForm::Unset;
    uint8_t size = 0;     // Integer, Real, Flag: bytes of the value
    bool isUnsigned = false;
    Misfit misfit = Misfit::None;
    uint32_t length = 0;  // Text, Fixed, Date, Time, Bytes: bytes the run-time may use
    void* address = nullptr;
    int16_t* indicator = nullptr;
    uint64_t object = 0;  // what sqlasetv was told about the object (objectWord); 0 nothing
    uint64_t given = 0;   // the type and length sqlasetv was given (givenWord)
    // A host array (runtime/host_arrays.h): the form above is that of one
    // element, `elements` of them follow each other `stride` bytes apart.
    // 0 elements for a single variable.  `indicators` counts the shorts of
    // an array of indicators, 0 for one indicator or none.
    uint32_t elements = 0;
    uint32_t stride = 0;
    uint32_t indicators = 0;

    // Marks the object word of a host array, so that a single variable's
    // call never finds it held (holds() compares the words whole).
    static constexpr uint64_t arrayMark = uint64_t(1) << 63;

    // The type and length of a call as one word, compared whole by the
    // sqlasetv that follows.
    static uint64_t givenWord(int sqlType, int length) {
        return uint64_t(uint32_t(sqlType)) | uint64_t(uint32_t(length)) << 32;
    }
    // The object's size and traits as one word (as VANTOR_HOST_OBJECT_WORD
    // makes it).  No object is 2^40 bytes, so the size is masked rather than
    // clamped.
    static uint64_t objectWord(size_t objectSize, int traits) {
        return (uint64_t(objectSize) & ((uint64_t(1) << 40) - 1)) | uint64_t(uint32_t(traits)) << 40;
    }
    static size_t objectSizeOf(uint64_t object) { return size_t(object & ((uint64_t(1) << 40) - 1)); }
    static int traitsOf(uint64_t object) { return int(uint32_t(object >> 40)); }
    bool isCharacter() const { return form >= HostForm::Text && form <= HostForm::Time; }
};

// Fills the variable's form from its declaration and its object; sets
// `misfit` when the two cannot be used together (a declared length the
// object has no room for, a type the run-time does not know).
void describe(DescribedVariable& variable, int sqlType, int length, size_t objectSize, int traits);

struct Descriptor {
    std::vector<DescribedVariable> variables;  // sized by resize() only
    uint32_t count = 0;                    // variables.size(), kept for the calls that run per statement
    // Set when a call described the descriptor in a way that cannot be
    // used (a bad count, index or address); sqlacall reports it.
    bool broken = false;
    bool allocated = false;
    bool fromSqlda = false;  // made from a program's SQLDA for one call
    // How many variables do not fit their objects; sqlacall refuses the
    // statement while there is one, naming the first.
    uint32_t misfits = 0;
    // How many are host arrays or have an array of indicators: the
    // statements that read rows take their array forms while there is one.
    uint32_t arrays = 0;
    // Stamped from the run-time's change counter whenever the count or a
    // variable changes, so that what was worked out for one set of
    // variables (the output paths of a section) is known to still hold
    // while the stamp is the same.  0 is never a stamp.
    uint64_t version = 0;

    // True when variable `index` already holds exactly this description:
    // the generated code describes the same variables every time a
    // statement runs, and such a call needs neither checks nor changes.
    // An unset variable never matches.
    bool holds(int index, uint64_t given, const void* address, const void* indicator, uint64_t object) const {
        if (unsigned(index) >= count) return false;
        const DescribedVariable& v = variables[size_t(index)];
        return v.address == address && v.indicator == indicator && v.given == given && v.object == object &&
               v.sqlType != 0;
    }
    // True when the descriptor holds one SQLDA reference and nothing else.
    bool namesSqlda() const { return count == 1 && variables[0].sqlType == sqldaReference; }
    // Sets the number of variables; those kept when it is the same.
    void resize(size_t variableCount) {
        if (variables.size() != variableCount) variables.assign(variableCount, {});
        count = uint32_t(variableCount);
        misfits = 0;
        arrays = 0;
        for (const DescribedVariable& v : variables) {
            misfits += v.misfit != Misfit::None;
            arrays += v.stride != 0 || v.indicators != 0;
        }
    }
};

// True for the SQL types a host variable may have, with a length that fits
// the type: numbers have their sizes, texts any 16-bit length.
inline bool fitsHostType(int sqlType, int length) {
    switch (sqlType) {
    case 452: case 460: case 384: case 388: return length >= 0 && length <= 65535;
    case 480: return length == 4 || length == 8;
    case 496: return length == 4 || length == 8;  // int, long int
    case 500: return length == 2;
    case sqlBytesType: return length >= 0 && length <= 32767;
    default: return false;
    }
}

}  // namespace vantor::runtime
