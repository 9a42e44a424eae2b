// The run-time calls that generated code makes around every SQL statement:
// start, descriptor allocation, host-variable and statement-text transfer,
// the call of the statement itself, and stop.  All have C linkage and never
// throw; their outcome is in the sqlca handed to sqlastrt.
//
// Compiled as C++, sqlasetv has an overload that sees the real type of the
// host variable at the place of the statement: it hands the run-time the
// size of the object at the address and what kind of value it holds, so
// that the run-time never reads or writes more bytes than the object has
// and stores whole values of its real type (docs/runtime.md, "What the
// run-time checks about your host variables").  C callers, and C++ callers
// that pass a void*, get the plain call, which trusts the declared length.
#ifndef VANTOR_SQLAPREP_H
#define VANTOR_SQLAPREP_H

#include <stddef.h>
#include <string.h>  // generated code measures dynamic statement texts with strlen

#include "sqlca.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sqlda;

// Begins a statement of the program whose 40-byte identifier is given; the
// statement's outcome goes into *ca.
VANTOR_API int sqlastrt(const void* programId, void* reserved, struct sqlca* ca);

// Makes descriptor sqldaId (16 bits) ready for variableCount variables of
// the given section.  Kept between calls: the same statement finds it again.
VANTOR_API int sqlaaloc(int sqldaId, int variableCount, int section, void* reserved);

// Sets variable `index` (from 0) of a descriptor: its SQL type, length,
// address and the address of its int16 null indicator, or null.
VANTOR_API int sqlasetv(int sqldaId, int index, int sqlType, int length, void* address, void* indicator,
             void* reserved);

// sqlasetv with what the compiler knows about the object at `address`:
// `object` is its size in bytes (0 when unknown: the target of a pointer),
// `traits` what it holds (VANTOR_HOST_* below).  C code may call it.
VANTOR_API int vantor_sqlasetv(int sqldaId, int index, int sqlType, int length, void* address, void* indicator,
                               size_t object, int traits);

// vantor_sqlasetv with its numbers in two words: `given` holds the SQL type
// in its low 32 bits and the length in its high 32, `object` the object's
// size in its low 40 bits and its traits above (VANTOR_HOST_OBJECT_WORD).
// The C++ overload of sqlasetv calls it, the compiler making both words, so
// that the call passes everything in registers.
VANTOR_API int vantor_sqlasetv_words(int sqldaId, int index, unsigned long long given, void* address,
                                     void* indicator, unsigned long long object);

// sqlasetv for a host array (docs/host-arrays.md): `object` describes one
// element, as VANTOR_HOST_OBJECT_WORD does a single variable; `shape` holds
// the number of elements in its low 32 bits and, in its high 32, the
// number of shorts at `indicator` when that is an array of indicators (0:
// one short, or none).  Elements follow each other at the element's size.
VANTOR_API int vantor_sqlasetv_array(int sqldaId, int index, unsigned long long given, void* address,
                                     void* indicator, unsigned long long object, unsigned long long shape);

// Hands over the text of a dynamic statement for the following PREPARE or
// EXECUTE IMMEDIATE.
VANTOR_API int sqlasets(size_t textLength, const void* text, void* reserved);

// Runs a statement: callType 20 close, 21 commit, 22 rollback, 23 execute
// immediate, 24 execute a section, 25 fetch, 26 open, 27 prepare, 28 execute
// prepared; 0 for a descriptor id means none.
VANTOR_API int sqlacall(unsigned callType, int section, int inputSqldaId, int outputSqldaId, void* reserved);

// Ends the statement begun by sqlastrt.
VANTOR_API int sqlastop(void* reserved);

#ifdef __cplusplus
}  // extern "C"
#endif

// What a host variable's object holds, as vantor_sqlasetv takes it: the
// kind of its elements in the low four bits, then flags, then (for numbers)
// the size of one element in bits 8 to 15.
#define VANTOR_HOST_UNKNOWN 0        /* nothing known: the declared type and length hold */
#define VANTOR_HOST_SIGNED 1         /* a signed integer */
#define VANTOR_HOST_UNSIGNED 2       /* an unsigned integer */
#define VANTOR_HOST_FLOATING 3       /* float or double */
#define VANTOR_HOST_CHAR 4           /* char or signed char: text */
#define VANTOR_HOST_BYTES 5          /* unsigned char: bytes, NULs included */
#define VANTOR_HOST_OBJECT 6         /* anything else (a class, bool, a pointer) */
#define VANTOR_HOST_SQLDA 7          /* a struct sqlda */
#define VANTOR_HOST_SQLDA_POINTER 8  /* a struct sqlda* */
#define VANTOR_HOST_KIND(traits) ((traits) & 0xF)
#define VANTOR_HOST_POINTER 0x10     /* reached through a pointer variable: how many elements is unknown */
#define VANTOR_HOST_ELEMENT(traits) (((traits) >> 8) & 0xFF)
#define VANTOR_HOST_GIVEN_WORD(sqlType, length) \
    ((unsigned long long)(unsigned)(sqlType) | (unsigned long long)(unsigned)(length) << 32)
#define VANTOR_HOST_OBJECT_WORD(object, traits) \
    (((unsigned long long)(object) & ((1ULL << 40) - 1)) | (unsigned long long)(unsigned)(traits) << 40)
#define VANTOR_HOST_SHAPE_WORD(elements, indicators) \
    ((unsigned long long)(unsigned)(elements) | (unsigned long long)(unsigned)(indicators) << 32)

#ifdef __cplusplus
#include <type_traits>

namespace vantor {
namespace host {

template <class E>
constexpr int kindOf() {
    return std::is_same<E, char>::value || std::is_same<E, signed char>::value ? VANTOR_HOST_CHAR
           : std::is_same<E, unsigned char>::value                            ? VANTOR_HOST_BYTES
           : std::is_same<E, bool>::value                                     ? VANTOR_HOST_OBJECT
           : std::is_integral<E>::value ? (std::is_signed<E>::value ? VANTOR_HOST_SIGNED : VANTOR_HOST_UNSIGNED)
           : std::is_floating_point<E>::value                 ? VANTOR_HOST_FLOATING
           : std::is_same<E, struct ::sqlda>::value           ? VANTOR_HOST_SQLDA
           : std::is_same<E, struct ::sqlda*>::value          ? VANTOR_HOST_SQLDA_POINTER
                                                              : VANTOR_HOST_OBJECT;
}

// The traits of an object of type T (an array's are those of its elements).
template <class T>
constexpr int traitsOf() {
    typedef typename std::remove_all_extents<T>::type E;
    return kindOf<E>() | (std::is_arithmetic<E>::value && sizeof(E) < 256 ? int(sizeof(E)) << 8 : 0);
}

// What an address expression of the generated code tells: `&x` (a pointer
// value) points at exactly one object of its type; a pointer variable
// (`p`, an lvalue) at elements of its type, how many unknown; an array
// (`names`) is the whole array.  Const objects and void pointers are not
// described and take the C call (which a const object cannot reach).
template <class A>
struct Address {
    static const bool described = false;
};
template <class U>
struct Address<U*> {
    static const bool described = !std::is_void<U>::value && !std::is_const<U>::value &&
                                  !std::is_function<U>::value;
    static constexpr size_t object() { return sizeof(typename std::conditional<described, U, char>::type); }
    static const int traits = traitsOf<typename std::conditional<described, U, char>::type>();
};
template <class U>
struct Address<U*&> {
    static const bool described = !std::is_void<U>::value && !std::is_const<U>::value &&
                                  !std::is_function<U>::value;
    static constexpr size_t object() { return 0; }
    static const int traits =
        traitsOf<typename std::conditional<described, U, char>::type>() | VANTOR_HOST_POINTER;
};
template <class U, size_t N>
struct Address<U (&)[N]> {
    static const bool described = !std::is_const<U>::value;
    static constexpr size_t object() { return sizeof(U[N]); }
    static const int traits = traitsOf<U>();
};

// Whether an object of type T is a host array, and of what: an array of
// numbers (`int ids[100]`), of strings (`char names[100][21]`: 100
// elements, each a char[21]) or of byte strings (`unsigned char b[10][16]`).
// A single char array is one string, not an array; other arrays (of
// classes, of pointers, of more dimensions) are described as today, whole.
template <class T>
struct ArrayOf {
    static const bool is = false;
};
template <class E, size_t N>
struct ArrayOf<E[N]> {
    typedef typename std::remove_extent<E>::type Inner;
    static const bool characters = kindOf<Inner>() == VANTOR_HOST_CHAR || kindOf<Inner>() == VANTOR_HOST_BYTES;
    static const bool is = std::is_array<E>::value ? characters && std::rank<E>::value == 1
                                                   : std::is_arithmetic<E>::value && !std::is_same<E, bool>::value &&
                                                         kindOf<E>() != VANTOR_HOST_CHAR &&
                                                         kindOf<E>() != VANTOR_HOST_BYTES;
    typedef E Element;
    static const size_t elements = N;
};

// What an address expression tells of a host array: `&ids` points at the
// whole array.
template <class A>
struct ArrayAddress {
    static const bool is = false;
};
template <class U>
struct ArrayAddress<U*> {
    static const bool is = !std::is_const<U>::value && ArrayOf<U>::is;
};

}  // namespace host
}  // namespace vantor

// The overload generated code reaches: its address argument names the
// variable's real type, which no conversion to void* has lost.
template <class A>
inline typename std::enable_if<vantor::host::Address<A>::described && !vantor::host::ArrayAddress<A>::is, int>::type
sqlasetv(int sqldaId, int index, int sqlType, int length, A&& address, void* indicator, void* reserved) {
    (void)reserved;
    typedef vantor::host::Address<A> Info;
    return vantor_sqlasetv_words(sqldaId, index, VANTOR_HOST_GIVEN_WORD(sqlType, length), (void*)address, indicator,
                                 VANTOR_HOST_OBJECT_WORD(Info::object(), Info::traits));
}

namespace vantor {
namespace host {

// The array call for `&ids`: one element's size and traits, the count.
template <class U>
inline int setArray(int sqldaId, int index, int sqlType, int length, U* address, void* indicator, size_t indicators) {
    typedef typename ArrayOf<U>::Element E;
    return vantor_sqlasetv_array(sqldaId, index, VANTOR_HOST_GIVEN_WORD(sqlType, length), (void*)address, indicator,
                                 VANTOR_HOST_OBJECT_WORD(sizeof(E), traitsOf<E>()),
                                 VANTOR_HOST_SHAPE_WORD(ArrayOf<U>::elements, indicators));
}

}  // namespace host
}  // namespace vantor

// A host array without an indicator, or with one short.
template <class A>
inline typename std::enable_if<vantor::host::ArrayAddress<A>::is, int>::type sqlasetv(
    int sqldaId, int index, int sqlType, int length, A&& address, void* indicator, void* reserved) {
    (void)reserved;
    return vantor::host::setArray(sqldaId, index, sqlType, length, address, indicator, 0);
}

namespace vantor {
namespace host {

// The call for a variable with an array of indicators: the array call of a
// host array, or of a single variable, which the run-time refuses by name.
template <class A, bool array = ArrayAddress<A>::is>
struct WithIndicators {
    template <class P>
    static int set(int sqldaId, int index, int sqlType, int length, P address, void* indicator, size_t indicators) {
        return setArray(sqldaId, index, sqlType, length, address, indicator, indicators);
    }
};
template <class A>
struct WithIndicators<A, false> {
    template <class P>
    static int set(int sqldaId, int index, int sqlType, int length, P address, void* indicator, size_t indicators) {
        typedef Address<A> Info;
        return vantor_sqlasetv_array(sqldaId, index, VANTOR_HOST_GIVEN_WORD(sqlType, length), (void*)address,
                                     indicator, VANTOR_HOST_OBJECT_WORD(Info::object(), Info::traits),
                                     VANTOR_HOST_SHAPE_WORD(0, indicators));
    }
};

}  // namespace host
}  // namespace vantor

// Any variable with an array of indicators (`short inds[100]`).
template <class A, size_t N>
inline typename std::enable_if<vantor::host::Address<A>::described, int>::type sqlasetv(
    int sqldaId, int index, int sqlType, int length, A&& address, short (*indicator)[N], void* reserved) {
    (void)reserved;
    return vantor::host::WithIndicators<A>::set(sqldaId, index, sqlType, length, address, (void*)indicator, N);
}
#endif

#endif
