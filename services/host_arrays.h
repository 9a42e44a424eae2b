// Host arrays as the services see them: what a declaration shows of an
// array, the name under which a declare section registers an array of
// strings, and the rules a statement's references must keep.
//
// A declaration tells the services a name, an SQL type and a length.  An
// array of numbers shows only where its length is not a number's own size
// (`int ids[100]` is 496 with length 100, but `int item[4]` is 496 with 4,
// exactly as `int i`); an array of strings `char names[100][21]` is
// registered under the name «names[21]» with length 100, and the statement
// names it `:names`, which reaches the services undeclared.  Whatever the
// declaration cannot show, the run-time learns from the real type of the
// object (docs/host-arrays.md).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/package.h"
#include "services/failure.h"
#include "services/statement.h"

namespace vantor::services {

// What the services know of one host variable's shape.
struct ArrayShape {
    enum Kind : uint8_t {
        Unknown,  // a number whose length is a number's size: one value or an array, the run-time tells
        Scalar,   // one value for certain: a string, a date, a fixed character
        Array,    // an array for certain
    } kind = Unknown;
    uint32_t elements = 0;  // Array: from the declaration; 0 when it gave no dimension
    bool strings = false;   // an array of strings, reached by its base name
};

// The shape of a declared variable from its SQL type and length.
ArrayShape shapeOf(const db::HostVariable& variable);

// The variable an undeclared name stands for when a declaration of several
// dimensions registered it as «name[n]» (`registered`): an array of
// `registered.length` strings of n characters under the base name.
db::HostVariable stringArrayNamed(std::string_view name, const db::HostVariable& registered);
ArrayShape stringArrayShape(const db::HostVariable& registered);

// The part of a registered name before its first '[': «names» for «names[21]».
std::string_view baseName(std::string_view name);
// True for a name a declaration of several dimensions registered.
inline bool holdsBrackets(std::string_view name) { return name.find('[') != std::string_view::npos; }

// The element length of an array of strings registered as «names[21]»: the
// number in its brackets, 0 when there is none.
uint16_t elementLength(std::string_view registeredName);

// A reference that resolves to a registered name with its brackets
// (`:names[21]`) names the element just past the array's end: refused,
// saying how to name the array.
Failure bracketedReference(const db::HostVariable& registered);

// An undeclared name «f1[i]» (`:f1[i]` in a statement): one element of the
// declared array `f1`.  The precompiler registers such a name without a
// type; the element's type is the array's, and the run-time types it again
// from the object at `&f1[i]`.  `refusal` is set instead when there is no
// such array, when `f1` is no array of numbers or strings, or when a
// written number index is past the declared dimension; an index held in a
// variable is the program's to keep in range.
struct ElementReference {
    bool isElement = false;      // the name has the form base[index]
    db::HostVariable variable;   // the element, named as written
    std::string refusal;
};
// `array` is the declaration of the base name (for an array of strings its
// registered «names[21]»), or null when there is none.
ElementReference elementOf(std::string_view name, const db::HostVariable* array);
// The base name and index of «f1[i]», or empty views when the name does
// not have that form (one pair of brackets, at its end, holding something).
bool splitElement(std::string_view name, std::string_view& base, std::string_view& index);

// One reference of a statement with its role and shape.
struct ShapedReference {
    const db::HostVariable* variable;
    RefRole role;
    ArrayShape shape;
};

// The rules for arrays where the declarations show them: an INTO list is
// all arrays or all single values; an array gives values only to an
// INSERT, UPDATE or DELETE without RETURNING ... INTO (and to EXECUTE of a
// prepared statement, which the run-time checks), where a single variable
// among arrays gives its one value to every element; a FOR literal is at
// least 1 and no larger than an array the declaration shows.
Status checkArrayReferences(const ParsedStatement& statement, const std::vector<ShapedReference>& references);

}  // namespace vantor::services
