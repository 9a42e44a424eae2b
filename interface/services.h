// The records exchanged with the precompiler services and the five service
// calls.  The layouts are fixed: the services, the precompiler and every test
// double are built apart and meet only here, so each record is checked
// against its published size and offsets at compile time.  The precompiler
// (vprep_core), the services and their test doubles include this header;
// compile/services.h forwards to it for tools built against the old path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

// The communication area, the one record the run-time shares as well.
#include "interface/include/vantor/sqlca_record.h"

extern "C" {

struct OptionEntry {
    uint32_t type;
    uint32_t value;
};

struct TaskEntry {
    uint32_t code;
    uint32_t value;
};

struct TokenEntry {
    uint32_t id;
    uint32_t use;
};

// The three arrays are a header of two words directly followed by
// `allocated` entries; entries() reaches the first of them.
struct OptionArray {
    using Entry = OptionEntry;
    uint32_t allocated;
    uint32_t used;
    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
};

struct TaskArray {
    using Entry = TaskEntry;
    uint32_t allocated;
    uint32_t used;
    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
};

struct TokenArray {
    using Entry = TokenEntry;
    uint32_t allocated;
    uint32_t used;
    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
};

int sqlainit(uint16_t* programNameLength, const char* programName,
             uint16_t* databaseNameLength, const char* databaseName,
             uint16_t* passwordLength, const char* password,
             uint16_t* bindFileNameLength, const char* bindFileName,
             OptionArray* options, unsigned char* programId,
             void* reserved, struct sqlca* ca);

int sqlaahvr(uint16_t* nameLength, const char* name,
             uint16_t* sqlType, uint16_t* sqlLength, int32_t* id,
             uint16_t* location, void* reserved, struct sqlca* ca);

int sqlacmpl(uint16_t* textLength, const char* text, uint32_t* lineNumber,
             TaskArray* tasks, TokenArray* tokens,
             uint16_t* sectionNumber, uint16_t* statementType,
             unsigned char* area1, unsigned char* area2, unsigned char* area3,
             void* reserved, struct sqlca* ca);

int sqlafini(uint16_t* saveFlag, void* reserved, struct sqlca* ca);

int sqlaintp_api(char* buffer, int bufferSize, int lineWidth,
                 const char* messageFile, struct sqlca* ca);

}  // extern "C"

// The statement's first line, which the line number of sqlacmpl (the line
// of its ';') does not give: the precompiler may put it in the sqlca it
// hands to sqlacmpl, sqlerrp reading statementFirstLineMark and sqlerrd[0]
// holding the line.  Every call fills sqlerrp with its own product name on
// return, so an area a precompiler left as the last call filled it never
// carries the mark; services that do not look at it lose only the line.
inline constexpr char statementFirstLineMark[] = "VPLINE01";
static_assert(sizeof statementFirstLineMark == 9, "sqlerrp holds eight characters");

static_assert(sizeof(OptionEntry) == 8 && sizeof(TaskEntry) == 8 && sizeof(TokenEntry) == 8,
              "entries are two 32-bit words");
static_assert(sizeof(OptionArray) == 8 && sizeof(TaskArray) == 8 && sizeof(TokenArray) == 8,
              "array headers are two 32-bit words");
static_assert(std::is_standard_layout<TaskArray>::value,
              "records keep their C layout");

// Makes one of the three arrays zero-filled with room for `allocated`
// entries.  Released with freeServiceArray.
template <class Array>
Array* makeServiceArray(uint32_t allocated) {
    void* block = std::calloc(1, sizeof(Array) + std::size_t(allocated) * sizeof(typename Array::Entry));
    if (block == nullptr) throw std::bad_alloc();
    Array* array = static_cast<Array*>(block);
    array->allocated = allocated;
    return array;
}

template <class Array>
void freeServiceArray(Array* array) {
    std::free(array);
}
