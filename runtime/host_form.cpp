// A host variable's form from its declaration and its object: see
// descriptor.h.  The declaration (SQL type and length) is what the
// precompiler registered for the name; the object is what the compiler
// knew at the statement (sqlaprep.h), which wins where the two differ.
#include "runtime/descriptor.h"
#include "runtime/include/sqlaprep.h"

namespace vantor::runtime {

namespace {

bool isWholeNumber(int kind) { return kind == VANTOR_HOST_SIGNED || kind == VANTOR_HOST_UNSIGNED; }

bool isNumberSize(unsigned size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// Type 0 and length 0 with an object the compiler knew to be a number or
// a string: an element of an array, which no declaration names (its array's
// does).  Described as a declaration of the element's own type would be.
bool describeElement(DescribedVariable& v, int kind, unsigned element, size_t objectSize, int traits) {
    if ((traits & VANTOR_HOST_POINTER) != 0 || objectSize == 0) return false;
    if (isWholeNumber(kind) && isNumberSize(element)) {
        v.sqlType = element == 2 ? 500 : 496;
        v.form = HostForm::Integer;
        v.size = uint8_t(element);
        v.isUnsigned = kind == VANTOR_HOST_UNSIGNED;
    } else if (kind == VANTOR_HOST_FLOATING && (element == 4 || element == 8)) {
        v.sqlType = 480;
        v.form = HostForm::Real;
        v.size = uint8_t(element);
    } else if ((kind == VANTOR_HOST_CHAR || kind == VANTOR_HOST_BYTES) && objectSize > 1 && objectSize <= 65535) {
        // A char[n] element; a single char is no string.
        v.sqlType = kind == VANTOR_HOST_BYTES ? 452 : 460;
        v.form = kind == VANTOR_HOST_BYTES ? HostForm::Bytes : HostForm::Text;
        v.length = uint32_t(objectSize);
        v.declaredLength = uint16_t(objectSize);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void describe(DescribedVariable& v, int sqlType, int length, size_t objectSize, int traits) {
    v.sqlType = int16_t(sqlType);
    v.declaredLength = uint16_t(length);
    v.object = DescribedVariable::objectWord(objectSize, traits);
    v.given = DescribedVariable::givenWord(sqlType, length);
    v.form = HostForm::Unset;
    v.size = 0;
    v.isUnsigned = false;
    v.misfit = Misfit::None;
    v.length = 0;
    v.elements = 0;
    v.stride = 0;
    v.indicators = 0;

    const int kind = VANTOR_HOST_KIND(traits);
    const unsigned element = VANTOR_HOST_ELEMENT(traits);
    // The bytes of the object, where the compiler knew them: not for the
    // target of a pointer, and not from the plain C call.
    const uint64_t room = (traits & VANTOR_HOST_POINTER) != 0 ? 0 : objectSize;
    auto needs = [&](uint64_t bytes) {
        if (room != 0 && room < bytes) v.misfit = Misfit::TooSmall;
    };

    if (keptType(sqlType, length) == sqldaReference) {
        // `&f1[i]`, one element of a host array: the name the precompiler
        // registered without a type, typed by the element's real type.
        if (describeElement(v, kind, element, objectSize, traits)) return;
        v.sqlType = sqldaReference;
        v.form = HostForm::Sqlda;
        return;
    }
    switch (sqlType) {
    case 480:
    case 496:
    case 500:
        // A number is read and written as the object's own type: a
        // variable of another type than its declaration (a name that
        // means another object where the statement stands) gets its whole
        // value, and nothing beyond it.
        if (isWholeNumber(kind) && isNumberSize(element)) {
            v.form = HostForm::Integer;
            v.size = uint8_t(element);
            v.isUnsigned = kind == VANTOR_HOST_UNSIGNED;
            return;
        }
        if (kind == VANTOR_HOST_FLOATING && (element == 4 || element == 8)) {
            v.form = HostForm::Real;
            v.size = uint8_t(element);
            return;
        }
        if (sqlType == 480 && (length == 4 || length == 8)) v.form = HostForm::Real;
        else if (sqlType == 496 && (length == 4 || length == 8)) v.form = HostForm::Integer;
        else if (sqlType == 500 && length == 2) v.form = HostForm::Integer;
        else return;
        v.size = uint8_t(length);
        needs(v.size);
        return;
    case 452:
        // A Boolean: the prologue's int, described as one fixed character.
        if (length == 1 && (kind == VANTOR_HOST_UNKNOWN || (isWholeNumber(kind) && isNumberSize(element)))) {
            v.form = HostForm::Flag;
            v.size = kind == VANTOR_HOST_UNKNOWN ? 4 : uint8_t(element);
            v.isUnsigned = kind == VANTOR_HOST_UNSIGNED;
            return;
        }
        v.form = kind == VANTOR_HOST_BYTES ? HostForm::Bytes : HostForm::Fixed;
        break;
    case 460: v.form = kind == VANTOR_HOST_BYTES ? HostForm::Bytes : HostForm::Text; break;
    case 384: v.form = HostForm::Date; break;
    case 388: v.form = HostForm::Time; break;
    case sqlBytesType: v.form = HostForm::CountedBytes; break;
    default: return;
    }
    if (length < 0 || length > 65535) {
        v.form = HostForm::Unset;
        return;
    }
    uint64_t usable = uint64_t(length);
    // An array of characters whose dimension the declaration could not
    // read (0) or kept only the low 16 bits of (over 65,535) has its real
    // size here: the variable is used whole.
    const bool characters = kind == VANTOR_HOST_CHAR || kind == VANTOR_HOST_BYTES;
    if (characters && room != 0 && room <= UINT32_MAX && (usable == 0 || (room > 65535 && (room & 0xFFFF) == usable)))
        usable = room;
    v.length = uint32_t(usable);
    needs(usable);
}

}  // namespace vantor::runtime
